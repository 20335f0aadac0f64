#include "PresetTestSupport.h"

#include "platform/SafeFileWriter.h"

#include <barrier>
#include <set>
#include <thread>
#include <vector>

// Several threads save at once (instances saving presets and favourites on their own threads):
// every temporary file a save goes through has a name no other save of the process uses, so no
// save writes into, renames or removes another's temporary file, and the ThreadSanitizer build
// sees no race in choosing the names.
TEST (SafeFileWriterStress, SavesAtOnceUseDistinctTemporaryNames)
{
    constexpr int threads = 8;
    constexpr int namesPerThread = 5000;
    const juce::File target ("/nonexistent/folder/Preset.tvprs");

    std::barrier start { threads };
    std::vector<std::vector<juce::String>> names (threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&, t] {
            auto& mine = names[(size_t) t];
            mine.reserve (namesPerThread);
            start.arrive_and_wait();
            for (int i = 0; i < namesPerThread; ++i)
                mine.push_back (SafeFileWriter::temporaryFileFor (target).getFileName());
        });
    for (auto& worker : workers)
        worker.join();

    std::set<juce::String> distinct;
    for (const auto& mine : names)
        for (const auto& name : mine)
        {
            EXPECT_TRUE (name.startsWith (".Preset.tvprs-") && name.endsWith (".partial")) << name;
            EXPECT_EQ (name.length(), juce::String ("Preset.tvprs").length() + SafeFileWriter::temporaryNameExtraBytes) << name;
            distinct.insert (name);
        }
    EXPECT_EQ (distinct.size(), (size_t) (threads * namesPerThread));
}

// Threads write files into one folder at once, some of them to the same file: every write
// succeeds, each file holds one whole write, and no temporary file is left behind.
TEST (SafeFileWriterStress, WritesAtOnceIntoOneFolderAllLand)
{
    TemporaryFolders folders;
    const auto folder = folders.root.getChildFile ("writes");
    ASSERT_TRUE (folder.createDirectory());

    constexpr int threads = 8;
    constexpr int writesPerThread = 25;
    std::barrier start { threads };
    std::vector<std::thread> workers;
    std::vector<int> failures (threads, 0);
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < writesPerThread; ++i)
            {
                // Two threads share each target; the others have their own.
                const auto target = folder.getChildFile ("File " + juce::String (t / 2) + ".txt");
                const juce::String text = "thread " + juce::String (t) + " write " + juce::String (i);
                if (SafeFileWriter::write (target, { text.toRawUTF8(), text.getNumBytesAsUTF8() }).failed())
                    ++failures[(size_t) t];
            }
        });
    for (auto& worker : workers)
        worker.join();

    for (int t = 0; t < threads; ++t)
        EXPECT_EQ (failures[(size_t) t], 0) << "thread " << t;
    juce::StringArray left;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        left.add (entry.getFile().getFileName());
    left.sort (false);
    EXPECT_EQ (left.joinIntoString (","), "File 0.txt,File 1.txt,File 2.txt,File 3.txt");
    for (int pair = 0; pair < threads / 2; ++pair)
    {
        const auto text = folder.getChildFile ("File " + juce::String (pair) + ".txt").loadFileAsString();
        EXPECT_TRUE (text == "thread " + juce::String (pair * 2) + " write " + juce::String (writesPerThread - 1)
                     || text == "thread " + juce::String (pair * 2 + 1) + " write " + juce::String (writesPerThread - 1))
            << text;
    }
}
