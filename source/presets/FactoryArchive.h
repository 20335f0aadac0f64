#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <memory>
#include <vector>

// A factory preset archive (a zip file in memory), opened and read once for the process: every
// instance that lists the same archive shares one of these. Opening a zip file turns each
// entry's stored date into a juce::Time through the C library's time zone state, which is not
// safe from several threads; here that happens once, under a lock, never per instance.
//
// Nothing changes after open returns, so every member may be called from any thread: each
// stream reads the archive's bytes through a stream of its own.
class FactoryArchive
{
public:
    enum class EntryKind
    {
        Folder,
        Preset,
        PackInfo,
        PackImage,
        Other
    };

    struct Entry
    {
        juce::String filename;
        EntryKind kind = EntryKind::Other;
        // A preset's categories, as stored, in file order.
        std::vector<juce::String> categories;
        // A pack image, decoded.
        juce::Image image;
    };

    // The archive of those bytes (which must outlive every holder), its entries of the given
    // preset file extension read as presets. Built by the first caller; later callers get the
    // same object for as long as any holder keeps it, and the product's embedded archive for as
    // long as the module is loaded.
    static std::shared_ptr<const FactoryArchive> open (const void* data, size_t size, const juce::String& presetExtension);

    int getNumEntries() const { return (int) entries.size(); }
    const Entry& getEntry (int index) const { return entries[(size_t) index]; }

    // A stream of the entry's bytes, or nullptr when the index is out of range or the entry
    // cannot be read.
    std::unique_ptr<juce::InputStream> createStreamForEntry (int index) const;
    // The entry's XML root, or nullptr when it cannot be read or parsed.
    std::unique_ptr<juce::XmlElement> parseEntry (int index) const;

    // How many archives have been built in this process (each build opens the zip file once).
    static int buildCount();

    FactoryArchive (const void* data, size_t size, const juce::String& presetExtension);
    ~FactoryArchive();

private:
    std::unique_ptr<juce::ZipFile> zip;
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE (FactoryArchive)
};
