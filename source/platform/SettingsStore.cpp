/*
 * Turns a set of key and value texts into the packed settings format and back, and replaces the
 * stored file only by reading, changing and writing it under one lock. read fetches a bounded
 * number of bytes and hands them to decode, which gives either the whole set or a reason in words.
 * update builds on read, so a file that read refuses also stops the write. The reasons are
 * sentence parts beginning with a verb, which aboutFile puts after the file's name.
 */
#include "platform/SettingsStore.h"

#include "platform/SafeFileWriter.h"
#include "platform/UntrustedXml.h"

#include <cstring>

namespace
{
// Stands uncompressed at the front, so decode can refuse a foreign file before unpacking anything.
const int compressedMagic = (int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P');

// Whole megabytes, rounded down: 2097152 bytes give "2 MB".
juce::String megabytes (size_t bytes)
{
    return juce::String ((juce::int64) (bytes >> 20)) + " MB";
}

juce::String describeKey (const juce::String& key)
{
    return key == "favorites" ? juce::String ("favourites") : "a setting (\"" + key + "\")";
}

juce::String describeRefusal (const UntrustedXml::ReadRefusal& refusal)
{
    switch (refusal.kind)
    {
        case UntrustedXml::ReadRefusal::notRegular:
            return "is not a regular file";
        case UntrustedXml::ReadRefusal::tooLarge:
            return "is larger than " + megabytes (SettingsStore::maxFileBytes);
        case UntrustedXml::ReadRefusal::unreadable:
            // Permission errors get words of their own here, because reasonFor speaks of a folder
            // that is not writable, which would mislead after a failed read.
            return "cannot be read (" + (refusal.error == EACCES || refusal.error == EPERM ? juce::String ("permission denied")
                                                                                         : SafeFileWriter::reasonFor (refusal.error))
                   + ")";
        case UntrustedXml::ReadRefusal::none:
        case UntrustedXml::ReadRefusal::missing:
        default:
            return "cannot be read";
    }
}

juce::String aboutFile (const juce::File& file, const juce::String& what)
{
    return "the settings file \"" + file.getFullPathName() + "\" " + what;
}
} // namespace

namespace SettingsStore
{
// The lock needs a file of its own: saving renames a new file over the settings file, and a lock
// held on the replaced one would no longer keep out an instance that opens the new one.
juce::File lockFileFor (const juce::File& settingsFile)
{
    return settingsFile.getSiblingFile (settingsFile.getFileName() + ".lock");
}

juce::MemoryBlock encode (const juce::StringPairArray& values)
{
    juce::MemoryOutputStream out;
    out.writeInt (compressedMagic);
    {
        // The inner scope matters: the compressor writes its last bytes to out when it is
        // destroyed, which must happen before out is copied.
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

// values is assigned only after every entry has been read, so a refusal leaves the caller's set
// untouched.
bool decode (const juce::MemoryBlock& data, juce::StringPairArray& values, juce::String* problem)
{
    const auto refuse = [problem] (const juce::String& why)
    {
        if (problem != nullptr)
            *problem = why;
        return false;
    };

    juce::MemoryInputStream in (data, false);
    if (data.getSize() < 4 || in.readInt() != compressedMagic)
        return refuse ("is not a settings file of this plug-in");

    // Unpacked no further than the bound, however far the data would unpack.
    juce::SubregionStream body (&in, 4, -1, false);
    juce::GZIPDecompressorInputStream unzipped (body);
    juce::MemoryBlock unpacked;
    // One byte more than the bound is asked for, so that 2097153 bytes received mean too much,
    // while exactly 2097152 still pass.
    unzipped.readIntoMemoryBlock (unpacked, (ssize_t) maxUnpackedBytes + 1);
    const bool cutShort = unpacked.getSize() > maxUnpackedBytes;

    const auto* bytes = static_cast<const char*> (unpacked.getData());
    const size_t size = unpacked.getSize();
    if (size < 4)
        return refuse ("is damaged");
    const auto count = (int) juce::ByteOrder::littleEndianInt (bytes);
    if (count < 0)
        return refuse ("is damaged");
    if (count > maxEntries)
        return refuse ("holds more than " + juce::String (maxEntries) + " settings");

    size_t position = 4;
    // The next zero-terminated text; false when it does not end within the data.
    const auto next = [&] (juce::String& text)
    {
        // The search ends with the unpacked bytes, so a text that lacks its terminator is reported
        // and not read past the end.
        const auto* end = static_cast<const char*> (std::memchr (bytes + position, 0, size - position));
        if (end == nullptr)
            return false;
        text = juce::String::fromUTF8 (bytes + position, (int) (end - (bytes + position)));
        position = (size_t) (end - bytes) + 1;
        return true;
    };

    juce::StringPairArray read;
    for (int i = 0; i < count; ++i)
    {
        juce::String key, value;
        if (! next (key))
            return refuse (cutShort ? "holds more than " + megabytes (maxUnpackedBytes) : juce::String ("is damaged"));
        const size_t valueStart = position;
        if (! next (value))
        {
            // Blames the single value when what was unpacked of it already passes its bound. A
            // value starting at byte 100 of 2097153 has 2097053 bytes behind it, over 1048576; one
            // starting at byte 1500000 has 597153, so the total size is named instead.
            if (cutShort && size - valueStart > maxValueBytes)
                return refuse ("holds " + describeKey (key) + " larger than " + megabytes (maxValueBytes));
            return refuse (cutShort ? "holds more than " + megabytes (maxUnpackedBytes) : juce::String ("is damaged"));
        }
        // position is already past the terminator, hence the 1: a value from byte 10 with its
        // terminator at 15 leaves position at 16 and is 5 bytes long.
        if (position - 1 - valueStart > maxValueBytes)
            return refuse ("holds " + describeKey (key) + " larger than " + megabytes (maxValueBytes));
        read.set (key, value);
    }
    values = read;
    return true;
}

Contents read (const juce::File& file)
{
    Contents contents;
    juce::MemoryBlock data;
    UntrustedXml::ReadRefusal refusal;
    if (! UntrustedXml::readRegularFile (file, maxFileBytes, data, &refusal))
    {
        // A missing file is no error: the state stays missing and the values empty, which lets
        // update create the first file.
        if (refusal.kind == UntrustedXml::ReadRefusal::missing)
            return contents;
        contents.state = Contents::State::unreadable;
        contents.problem = aboutFile (file, describeRefusal (refusal));
        return contents;
    }

    juce::String problem;
    if (! decode (data, contents.values, &problem))
    {
        contents.state = Contents::State::unreadable;
        contents.problem = aboutFile (file, problem);
        return contents;
    }
    contents.state = Contents::State::read;
    return contents;
}

juce::Result update (const juce::File& file, const std::function<void (juce::StringPairArray& values)>& change)
{
    if (file.getFullPathName().isEmpty())
        return juce::Result::fail ("The settings file has no place: the home folder is not known.");
    // Must come before the lock, whose file lies in the same folder.
    if (! file.getParentDirectory().createDirectory())
        return juce::Result::fail ("Could not save the settings: their folder cannot be made.");

    // Held until the function returns, so no other instance that takes this lock can write between
    // the read and the rename.
    const ScopedFileLock lock (lockFileFor (file));
    if (! lock.isLocked())
        return juce::Result::fail ("Could not save the settings: another instance keeps them locked.");

    // What the file holds now, not what this instance read earlier.
    auto contents = read (file);
    if (contents.state == Contents::State::unreadable)
        return juce::Result::fail ("Could not save the settings: " + contents.problem + ", so it was left as it is.");
    auto values = contents.values;
    change (values);

    const auto data = encode (values);
    // Runs on the temporary file's bytes before the rename. Since decode applies its bounds here
    // too, a set with 257 entries fails now and the old file stays.
    return SafeFileWriter::write (file, data, [&values] (const juce::MemoryBlock& back)
    {
        juce::StringPairArray written;
        if (! decode (back, written) || written != values)
            return juce::Result::fail ("the written settings do not read back as saved");
        return juce::Result::ok();
    });
}
} // namespace SettingsStore
