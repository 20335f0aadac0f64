#pragma once

#include <juce_core/juce_core.h>

#include <string>

// Text framed as a state chunk the way JUCE's copyXmlToBinary frames XML ("VC2!", the length,
// the text and a terminating zero), the text's bytes exactly as given: restoring the chunk hands
// whatever it holds, broken or hostile, to the plug-in's state parser.
inline juce::MemoryBlock xmlStateChunk (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}
