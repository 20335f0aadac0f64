/*
 * Keeps a registry of the wavetable WAV files found on disk and hands one of them at a time to the
 * DSP kernel. The registry lives in the kernel, so a kernel has to be attached before a scan can
 * add anything. A table name from a preset or from the plug-in state becomes a registry index, and
 * the index leads to a file that is checked, read and handed over. A successful load updates the
 * kernel's atomics, from which the parser later learns what to write; a failed one leaves a phrase
 * that goes into the user's warning.
 */
#include "presets/Quessel2PresetManager.h"

#include "engine/Quessel2DSPKernel.h"
#include "presets/FactoryResources.h"
#include "presets/WavTableReader.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <sys/stat.h>

namespace
{
constexpr std::int64_t frameSize = (std::int64_t) TableStore::frameSize;
constexpr std::int64_t largestTable = (std::int64_t) TableStore::capacity;

// The name of a table file: its file name without the extension, unless the only dot starts it.
std::string tableNameOf (const juce::File& file)
{
    const juce::String fileName = file.getFileName();
    // The result is -1 without a dot and 0 for a leading one, and both keep the whole name.
    // "Saw.v2.wav" gives "Saw.v2", while ".wav" stays ".wav".
    const int dot = fileName.lastIndexOfChar ('.');
    return (dot > 0 ? fileName.substring (0, dot) : fileName).toStdString();
}
} // namespace

Quessel2PresetManager::Quessel2PresetManager()
    : PresetManager ("tvprs", FactoryResources::factoryPresetArchive, FactoryResources::factoryPresetArchiveSize, "Default",
                     new Quessel2PresetParser (nullptr))
{
    // The cast needs no check, as the object was made in the initializer above. It starts without
    // a delegate and can select no table until the next line sets one.
    productParser = static_cast<Quessel2PresetParser*> (parser);
    productParser->delegate = this;
    audioFormats.registerFormat (new juce::WavAudioFormat(), true);
}

Quessel2PresetManager::~Quessel2PresetManager() = default;

void Quessel2PresetManager::attachKernel (DSPKernel* newKernel)
{
    // Null, or a kernel of another type, detaches: scans and look-ups then find nothing, and loads
    // fail.
    kernel = dynamic_cast<Quessel2DSPKernel*> (newKernel);
    // The lambda holds a raw pointer, so detach the kernel before destroying it. The entry is
    // loaded at each call, which gives the parser the table current at that moment.
    if (kernel != nullptr)
        productParser->currentTableEntry = [k = kernel] { return k->currentTableEntry.load(); };
    else
        productParser->currentTableEntry = nullptr;
}

// Only appends: the file is not opened, duplicates are not looked for and the order is not kept.
// The scans sort once after their last addition.
void Quessel2PresetManager::registerTable (std::string category, const juce::File& file, bool isUser)
{
    if (kernel == nullptr)
        return;
    auto entry = std::make_unique<TableEntry>();
    entry->category = std::move (category);
    entry->name = tableNameOf (file);
    entry->path = file.getFullPathName().toStdString();
    entry->isUser = isUser;
    kernel->tableEntries.push_back (std::move (entry));
}

void Quessel2PresetManager::sortRegistry()
{
    auto& entries = kernel->tableEntries;
    // Only the owning pointers move, so the address of a TableEntry survives the sort. Its index
    // may not: use an index from findTable before the next scan.
    std::sort (entries.begin(), entries.end(), [] (const auto& a, const auto& b) { return tableEntryLess (a.get(), b.get()); });
}

void Quessel2PresetManager::scanFactoryTables()
{
    const juce::File folder = getFactoryFolder ("Tables");
    if (kernel == nullptr || folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return;

    // Exactly one level deep: Tables/Basics/Saw.wav is registered under "Basics", while a file
    // lying directly in Tables is passed over.
    for (const auto& category : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
    {
        const std::string categoryName = category.getFile().getFileName().toStdString();
        for (const auto& table : juce::RangedDirectoryIterator (category.getFile(), false, "*." + juce::String (tableExtension),
                                                                juce::File::findFiles))
            registerTable (categoryName, table.getFile(), false);
    }
    sortRegistry();
}

void Quessel2PresetManager::scanUserTables()
{
    const juce::File folder = getUserFolder ("Tables");
    if (kernel == nullptr || folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return;

    for (const auto& table : juce::RangedDirectoryIterator (folder, false, "*." + juce::String (tableExtension), juce::File::findFiles))
        registerTable ("User", table.getFile(), true);
    // This sorts the whole registry, so user tables take their places among the factory ones.
    sortRegistry();
}

int Quessel2PresetManager::findTable (const juce::String& name, const juce::String& category) const
{
    if (kernel == nullptr)
        return -1;

    const std::string wantedName = name.toStdString();
    const std::string wantedCategory = category.toStdString();
    const auto& entries = kernel->tableEntries;

    int candidate = -1;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i]->name != wantedName)
            continue;
        if (wantedCategory.empty() || entries[i]->category == wantedCategory)
            return (int) i;
        // The name matches but the category does not, so this is kept as a fallback in case no
        // exact match follows. Later ones replace it: with "Saw" at 3 and 7, neither in the wanted
        // category, the result is 7.
        candidate = (int) i;
    }
    return candidate;
}

void Quessel2PresetManager::selectTable (juce::String name, juce::String category)
{
    loadTable (findTable (name, category));
}

void Quessel2PresetManager::tableChanged()
{
    if (onTableChanged && kernel != nullptr)
        onTableChanged (kernel->editorPresent.load());
}

void Quessel2PresetManager::presetLoaded (Preset* preset, PresetLoadResult result)
{
    // This kind is dealt with before the extras are looked at, so a "Wavetable" entry in such a
    // preset has no effect.
    if (preset != nullptr && preset->kind == PresetKind::Default)
    {
        selectTable ("Soft Clip 1", "Basics");
        return;
    }

    // A preset without a table keeps the one that plays.
    const auto found = result.extras.find ("Wavetable");
    const juce::String text = found != result.extras.end() ? found->second : juce::String();
    if (text.isEmpty())
        return;
    const auto reference = TableReference::parse (text);
    const int index = findTable (reference.name, reference.category);
    // An index of -1 may go straight in: readTable turns it down like any other index outside the
    // registry.
    if (loadTable (index))
        return;

    // What plays is not what the preset holds: the header marks it modified, and the user is told.
    modified = true;
    // A failed load leaves the earlier entry in place, so this is the table still playing, or null
    // if there was none.
    const auto* playing = kernel != nullptr ? kernel->currentTableEntry.load() : nullptr;
    loadWarning = "\"" + (preset != nullptr ? preset->name : juce::String()) + "\" asks for the table \"" + text + "\", which "
                  + (index < 0 ? juce::String ("is not installed here") : getTableProblem()) + ". "
                  + (playing != nullptr ? "\"" + juce::String::fromUTF8 (playing->name.c_str()) + "\" plays instead." : "No table plays.");
}

juce::String Quessel2PresetManager::getTableProblem() const
{
    const std::lock_guard<std::mutex> lock (tableProblemLock);
    return tableProblem;
}

bool Quessel2PresetManager::loadTable (int index)
{
    // The file is read before the lock is taken, so getTableProblem does not wait for the disk.
    const auto problem = readTable (index);
    const std::lock_guard<std::mutex> lock (tableProblemLock);
    tableProblem = problem;
    return problem.isEmpty();
}

juce::String Quessel2PresetManager::readTable (int index)
{
    if (kernel == nullptr || index < 0 || index >= (int) kernel->tableEntries.size())
        return "is not installed here";

    const TableEntry* entry = kernel->tableEntries[(size_t) index].get();
    const juce::File file (juce::String::fromUTF8 (entry->path.c_str()));
    // Only a regular file: opening a named pipe would wait for a writer, and a device never ends.
    struct stat status {};
    // This has to come before the stream is made, because opening the file is what could block.
    if (::stat (entry->path.c_str(), &status) != 0)
        return "is gone from its folder";
    if (! S_ISREG (status.st_mode))
        return "is not a plain file";
    RegularFileInputStream stream (file);
    if (! stream.openedOk())
        return "cannot be opened";

    // Our own reader, not JUCE's: a table file may come from anywhere, and JUCE's WAV reader
    // allocates whatever its metadata chunks claim to need.
    WavTableReader reader (stream);
    // The limit is applied while the value is still unsigned. A length above INT64_MAX would
    // otherwise turn negative in the cast and look like a file that is too short.
    const std::int64_t fileLength = (std::int64_t) std::min<std::uint64_t> (reader.getLengthInSamples(), (std::uint64_t) INT64_MAX);
    if (! reader.isValid())
        return "is not a WAV file that can be read";
    if (fileLength < frameSize)
        return "holds less than one frame of 2,048 samples";

    // The buffer size depends on this limit and not on the length the file claims. With a capacity
    // of 256 frames, a file of 300 frames (614,400 samples) is cut to 524,288. The count is not
    // rounded to whole frames: 3,000 samples stay 3,000.
    const auto toRead = (std::uint64_t) std::min (fileLength, largestTable);
    std::vector<float> samples (toRead);
    if (! reader.readFirstChannel (samples.data(), toRead))
        return "cannot be read to its end";

    if (! kernel->setTable (samples.data(), toRead))
        return "could not be handed to the sound engine";

    // These are stored only once the kernel has taken the samples, so each earlier return leaves
    // the previous length, index and entry untouched.
    kernel->tableLength.store ((std::uint64_t) std::min (fileLength, largestTable));
    kernel->currentTableIndex.store (index);
    kernel->currentTableEntry.store (entry);
    return {};
}
