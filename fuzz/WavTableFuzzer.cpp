// A wavetable file as untrusted bytes: the loader refuses it (the current table stays) or loads
// whole frames of finite samples, within the table buffer, and the next block of audio through
// the table is finite.
#include "FuzzSupport.h"

#include "engine/Quessel2DSPKernel.h"
#include "presets/Quessel2PresetManager.h"

#include <cstdint>

using fuzz::fail;

namespace
{
// The file the fuzzer rewrites for every input, registered once as a user table.
struct FuzzTable
{
    FuzzTable()
    {
        auto& env = fuzz::environment();
        auto& manager = env.processor->getPresetManager();
        file = env.root.getChildFile ("Tables/Fuzz.wav");
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("");
        manager.registerTable ("User", file, true);
        index = (int) env.processor->getKernel().tableEntries.size() - 1;
    }

    juce::File file;
    int index = -1;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& env = fuzz::environment();
    static FuzzTable table;
    auto& manager = env.processor->getPresetManager();
    auto& kernel = env.processor->getKernel();

    if (! table.file.replaceWithData (data, size))
        fail ("cannot write the table file");

    const TableEntry* before = kernel.currentTableEntry.load();
    const bool loaded = manager.loadTable (table.index);
    if (! loaded && kernel.currentTableEntry.load() != before)
        fail ("a refused table changed the current entry");
    if (loaded && kernel.currentTableEntry.load() != kernel.tableEntries[(size_t) table.index].get())
        fail ("a loaded table is not the current entry");

    env.processAndCheck();

    // The block took the table over; it must be whole frames of finite samples.
    const std::uint64_t length = kernel.tables.currentLength();
    if (length == 0 || length % TableStore::frameSize != 0 || length > TableStore::capacity)
        fail ("the table is not whole frames within the buffer");
    const float* samples = kernel.tables.currentSamples();
    for (std::uint64_t i = 0; i < length; ++i)
        if (! std::isfinite (samples[i]))
            fail ("non-finite table sample");
    return 0;
}
