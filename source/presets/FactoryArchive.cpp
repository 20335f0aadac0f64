#include "presets/FactoryArchive.h"

#include "presets/FactoryResources.h"
#include "presets/PresetParser.h"
#include "platform/UntrustedXml.h"

#include <atomic>
#include <map>
#include <mutex>
#include <tuple>

namespace
{
// Gives each zip stream a reader of its own over the same bytes, so streams made on several
// threads share no read position.
class MemoryInputSource : public juce::InputSource
{
public:
    MemoryInputSource (const void* d, size_t s) : data (d), size (s) {}

    juce::InputStream* createInputStream() override { return new juce::MemoryInputStream (data, size, false); }
    juce::InputStream* createInputStreamFor (const juce::String&) override { return nullptr; }
    juce::int64 hashCode() const override { return (juce::int64) reinterpret_cast<std::uintptr_t> (data) ^ (juce::int64) size; }

private:
    const void* data;
    size_t size;
};

std::atomic<int> builds { 0 };
} // namespace

FactoryArchive::FactoryArchive (const void* data, size_t size, const juce::String& presetExtension)
{
    ++builds;
    if (data == nullptr || size == 0)
        return;
    zip = std::make_unique<juce::ZipFile> (new MemoryInputSource (data, size));

    entries.resize ((size_t) zip->getNumEntries());
    for (int index = 0; index < zip->getNumEntries(); ++index)
    {
        auto& entry = entries[(size_t) index];
        const auto* zipEntry = zip->getEntry (index);
        if (zipEntry == nullptr)
            continue;
        entry.filename = zipEntry->filename;
        const auto& name = entry.filename;

        if (name.endsWithChar ('/'))
        {
            entry.kind = EntryKind::Folder;
        }
        else if (presetExtension.isEmpty() || name.contains (presetExtension))
        {
            entry.kind = EntryKind::Preset;
            const auto document = parseEntry (index);
            entry.categories = PresetParser::readCategories (document.get());
        }
        else if (name.contains ("packInfo.plist"))
        {
            entry.kind = EntryKind::PackInfo;
        }
        else if (name.contains ("packImage.png"))
        {
            entry.kind = EntryKind::PackImage;
            juce::MemoryBlock bytes;
            if (auto stream = createStreamForEntry (index))
                stream->readIntoMemoryBlock (bytes);
            entry.image = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
        }
    }
}

FactoryArchive::~FactoryArchive() = default;

std::unique_ptr<juce::InputStream> FactoryArchive::createStreamForEntry (int index) const
{
    if (zip == nullptr || index < 0 || index >= getNumEntries())
        return nullptr;
    // With an input source the zip file opens a stream of its own for every entry stream and
    // touches nothing shared.
    return std::unique_ptr<juce::InputStream> (zip->createStreamForEntry (index));
}

std::unique_ptr<juce::XmlElement> FactoryArchive::parseEntry (int index) const
{
    auto stream = createStreamForEntry (index);
    return stream != nullptr ? UntrustedXml::parseStream (*stream) : nullptr;
}

int FactoryArchive::buildCount()
{
    return builds.load();
}

std::shared_ptr<const FactoryArchive> FactoryArchive::open (const void* data, size_t size, const juce::String& presetExtension)
{
    using Key = std::tuple<const void*, size_t, juce::String>;
    // Function-local: made on first use, and gone with the module when a host unloads it (by
    // then every instance, and so every other holder, is gone).
    static std::mutex building;
    static std::map<Key, std::weak_ptr<const FactoryArchive>> opened;
    // The product's own archive stays for the process: a host's scan instance and the instances
    // made after it share one reading.
    static std::shared_ptr<const FactoryArchive> embedded;

    const std::lock_guard<std::mutex> hold (building);
    const Key key { data, size, presetExtension };
    if (auto found = opened.find (key); found != opened.end())
        if (auto archive = found->second.lock())
            return archive;

    // Forget archives no instance holds any more.
    for (auto it = opened.begin(); it != opened.end();)
        it = it->second.expired() ? opened.erase (it) : std::next (it);

    auto archive = std::make_shared<const FactoryArchive> (data, size, presetExtension);
    opened[key] = archive;
    if (data == FactoryResources::factoryPresetArchive)
        embedded = archive;
    return archive;
}
