#include "PresetTestSupport.h"

#include "presets/FactoryArchive.h"

#include <barrier>
#include <thread>
#include <vector>

namespace
{
std::vector<juce::String> archivePresetNames (const PresetManager& manager)
{
    std::vector<juce::String> names;
    for (const auto* preset : manager.presets)
        if (preset->kind == PresetKind::Archive)
            names.push_back (preset->name);
    return names;
}
} // namespace

// The embedded archive is opened and read once for the process: every instance lists the same
// reading, and the instances made later (after a host's scan instance is gone, say) read it
// no more.
TEST (FactoryArchive, OneReadingForEveryInstanceOfTheProcess)
{
    TemporaryFolders folders;
    testing::internal::CaptureStdout();
    FakePresetDelegate firstDelegate;
    auto first = startPresetManager (firstDelegate);
    const auto builds = FactoryArchive::buildCount();
    const auto* archive = first->factoryArchive.get();
    ASSERT_NE (archive, nullptr);
    const auto names = archivePresetNames (*first);
    EXPECT_EQ (names.size(), (size_t) 37);

    FakePresetDelegate secondDelegate;
    auto second = startPresetManager (secondDelegate);
    EXPECT_EQ (second->factoryArchive.get(), archive);
    waitForCategoryCheck (*first);
    first.reset();

    FakePresetDelegate thirdDelegate;
    auto third = startPresetManager (thirdDelegate);
    second.reset();
    EXPECT_EQ (third->factoryArchive.get(), archive);
    EXPECT_EQ (archivePresetNames (*third), names);
    EXPECT_EQ (FactoryArchive::buildCount(), builds);
    waitForCategoryCheck (*third);
    third.reset();
    testing::internal::GetCapturedStdout();
}

// Entries read from several threads at once, each with its own stream, give exactly the bytes a
// zip file of their own gives.
TEST (FactoryArchiveStress, EntriesReadFromSeveralThreadsAtOnce)
{
    const auto archive = FactoryArchive::open (FactoryResources::factoryPresetArchive,
                                               FactoryResources::factoryPresetArchiveSize, "tvprs");
    juce::MemoryInputStream source (FactoryResources::factoryPresetArchive, FactoryResources::factoryPresetArchiveSize, false);
    juce::ZipFile reference (source);
    ASSERT_EQ (archive->getNumEntries(), reference.getNumEntries());
    std::vector<juce::String> expected;
    for (int i = 0; i < reference.getNumEntries(); ++i)
    {
        std::unique_ptr<juce::InputStream> stream (reference.createStreamForEntry (i));
        expected.push_back (stream != nullptr ? stream->readEntireStreamAsString() : juce::String());
    }

    constexpr int threads = 6;
    std::barrier start { threads };
    std::vector<int> mismatches (threads, 0);
    std::vector<std::thread> readers;
    for (int t = 0; t < threads; ++t)
        readers.emplace_back ([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < 10; ++round)
                for (int i = 0; i < archive->getNumEntries(); ++i)
                {
                    // Each thread starts at a different entry, so the reads overlap.
                    const int index = (i + t * 7) % archive->getNumEntries();
                    const auto stream = archive->createStreamForEntry (index);
                    if ((stream != nullptr ? stream->readEntireStreamAsString() : juce::String()) != expected[(size_t) index])
                        ++mismatches[(size_t) t];
                }
        });
    for (auto& reader : readers)
        reader.join();
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ (mismatches[(size_t) t], 0) << "thread " << t;
    EXPECT_TRUE (archive->createStreamForEntry (archive->getNumEntries()) == nullptr);
    EXPECT_TRUE (archive->createStreamForEntry (-1) == nullptr);
}

// Instances created at once on several threads, as hosts do when a session opens: one reading
// of the archive between them, and every instance lists every factory preset with its
// categories. The ThreadSanitizer build sees no race (opening a zip file converts its entries'
// dates through the C library's time zone state).
TEST (FactoryArchiveStress, InstancesCreatedAtOnceShareOneReading)
{
    TemporaryFolders folders;
    testing::internal::CaptureStdout();
    constexpr int instances = 6;
    std::barrier start { instances };
    std::vector<std::unique_ptr<FakePresetDelegate>> delegates;
    for (int t = 0; t < instances; ++t)
        delegates.push_back (std::make_unique<FakePresetDelegate>());
    std::vector<std::unique_ptr<PresetManager>> managers (instances);
    std::vector<std::thread> creators;
    for (int t = 0; t < instances; ++t)
        creators.emplace_back ([&, t] {
            start.arrive_and_wait();
            managers[(size_t) t] = startPresetManager (*delegates[(size_t) t]);
        });
    for (auto& creator : creators)
        creator.join();

    const auto* archive = managers[0]->factoryArchive.get();
    const auto names = archivePresetNames (*managers[0]);
    EXPECT_EQ (names.size(), (size_t) 37);
    for (int t = 0; t < instances; ++t)
    {
        EXPECT_EQ (managers[(size_t) t]->factoryArchive.get(), archive) << t;
        EXPECT_EQ (archivePresetNames (*managers[(size_t) t]), names) << t;
        for (auto* preset : managers[(size_t) t]->presets)
            if (preset->kind == PresetKind::Archive)
            {
                EXPECT_FALSE (managers[(size_t) t]->getPresetCategories (preset).empty()) << preset->name;
            }
    }

    // Destroyed on other threads than they were made on.
    std::vector<std::thread> destroyers;
    for (int t = 0; t < instances; ++t)
        destroyers.emplace_back ([&, t] {
            waitForCategoryCheck (*managers[(size_t) t]);
            managers[(size_t) t].reset();
        });
    for (auto& destroyer : destroyers)
        destroyer.join();
    testing::internal::GetCapturedStdout();
}
