#include "platform/SettingsStore.h"

#include "platform/SafeFileWriter.h"

namespace
{
const int compressedMagic = (int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P');
}

namespace SettingsStore
{
juce::File lockFileFor (const juce::File& settingsFile)
{
    return settingsFile.getSiblingFile (settingsFile.getFileName() + ".lock");
}

juce::MemoryBlock encode (const juce::StringPairArray& values)
{
    juce::MemoryOutputStream out;
    out.writeInt (compressedMagic);
    {
        juce::GZIPCompressorOutputStream zipped (out, 9);
        zipped.writeInt (values.size());
        for (int i = 0; i < values.size(); ++i)
        {
            zipped.writeString (values.getAllKeys()[i]);
            zipped.writeString (values.getAllValues()[i]);
        }
    }
    return out.getMemoryBlock();
}

bool decode (const juce::MemoryBlock& data, juce::StringPairArray& values)
{
    juce::MemoryInputStream in (data, false);
    if (in.readInt() != compressedMagic)
        return false;
    juce::SubregionStream body (&in, 4, -1, false);
    juce::GZIPDecompressorInputStream unzipped (body);
    int count = unzipped.readInt();
    if (count < 0)
        return false;
    while (--count >= 0)
    {
        if (unzipped.isExhausted())
            return false;
        const auto key = unzipped.readString();
        const auto value = unzipped.readString();
        values.set (key, value);
    }
    return true;
}

juce::Result update (juce::PropertiesFile& settings, const std::function<void (juce::StringPairArray& values)>& change)
{
    const auto file = settings.getFile();
    if (! file.getParentDirectory().createDirectory())
        return juce::Result::fail ("Could not save the settings: their folder cannot be made.");

    const ScopedFileLock lock (lockFileFor (file));
    if (! lock.isLocked())
        return juce::Result::fail ("Could not save the settings: another instance keeps them locked.");

    // What the file holds now, not what this instance read earlier.
    settings.getAllProperties().clear();
    settings.reload();
    auto values = settings.getAllProperties();
    change (values);

    const auto data = encode (values);
    const auto written = SafeFileWriter::write (file, data, [&values] (const juce::MemoryBlock& back)
    {
        juce::StringPairArray read;
        if (! decode (back, read) || read != values)
            return juce::Result::fail ("the written settings do not read back as saved");
        return juce::Result::ok();
    });
    settings.getAllProperties().clear();
    settings.reload();
    settings.setNeedsToBeSaved (false);
    return written;
}
} // namespace SettingsStore
