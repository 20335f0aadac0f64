// Packs the factory presets into a zip archive (folder entries before the files they hold) and
// writes it, with the USER directory's picture, as byte arrays into a C++ source file that the
// library compiles. Entries are sorted by name and stamped with a fixed date, so the same inputs
// always give the same bytes.
//
// usage: tarvel_resource_packer <output.cpp> <presets folder> <user presets image.png>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<unsigned char>;

constexpr std::uint16_t fixedDosTime = 0;                              // 00:00:00
constexpr std::uint16_t fixedDosDate = ((2024 - 1980) << 9) | (1 << 5) | 1;  // 2024-01-01

void put16 (Bytes& out, std::uint32_t v)
{
    out.push_back ((unsigned char) v);
    out.push_back ((unsigned char) (v >> 8));
}

void put32 (Bytes& out, std::uint32_t v)
{
    put16 (out, v & 0xffffu);
    put16 (out, v >> 16);
}

bool readFile (const std::filesystem::path& path, Bytes& data)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return false;
    data.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    return true;
}

bool deflateRaw (const Bytes& input, Bytes& output)
{
    z_stream stream {};
    if (deflateInit2 (&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    output.resize (deflateBound (&stream, (uLong) input.size()));
    stream.next_in = const_cast<Bytef*> (input.data());
    stream.avail_in = (uInt) input.size();
    stream.next_out = output.data();
    stream.avail_out = (uInt) output.size();
    const int result = deflate (&stream, Z_FINISH);
    output.resize (stream.total_out);
    deflateEnd (&stream);
    return result == Z_STREAM_END;
}

struct ZipWriter
{
    Bytes archive;
    Bytes centralDirectory;
    int entries = 0;

    bool add (const std::string& name, const Bytes& content)
    {
        const bool isFolder = ! name.empty() && name.back() == '/';
        Bytes stored;
        std::uint16_t method = 0;
        if (! isFolder && ! content.empty())
        {
            if (! deflateRaw (content, stored))
                return false;
            method = 8;
        }
        const auto crc = (std::uint32_t) crc32 (0L, content.data(), (uInt) content.size());
        const auto offset = (std::uint32_t) archive.size();

        put32 (archive, 0x04034b50u);
        put16 (archive, 20);
        put16 (archive, 0);
        put16 (archive, method);
        put16 (archive, fixedDosTime);
        put16 (archive, fixedDosDate);
        put32 (archive, crc);
        put32 (archive, (std::uint32_t) stored.size());
        put32 (archive, (std::uint32_t) content.size());
        put16 (archive, (std::uint32_t) name.size());
        put16 (archive, 0);
        archive.insert (archive.end(), name.begin(), name.end());
        archive.insert (archive.end(), stored.begin(), stored.end());

        put32 (centralDirectory, 0x02014b50u);
        put16 (centralDirectory, 20);
        put16 (centralDirectory, 20);
        put16 (centralDirectory, 0);
        put16 (centralDirectory, method);
        put16 (centralDirectory, fixedDosTime);
        put16 (centralDirectory, fixedDosDate);
        put32 (centralDirectory, crc);
        put32 (centralDirectory, (std::uint32_t) stored.size());
        put32 (centralDirectory, (std::uint32_t) content.size());
        put16 (centralDirectory, (std::uint32_t) name.size());
        put16 (centralDirectory, 0);
        put16 (centralDirectory, 0);
        put16 (centralDirectory, 0);
        put16 (centralDirectory, 0);
        put32 (centralDirectory, isFolder ? 0x10u : 0u);
        put32 (centralDirectory, offset);
        centralDirectory.insert (centralDirectory.end(), name.begin(), name.end());
        ++entries;
        return true;
    }

    Bytes finish()
    {
        Bytes result = archive;
        const auto directoryOffset = (std::uint32_t) result.size();
        result.insert (result.end(), centralDirectory.begin(), centralDirectory.end());
        put32 (result, 0x06054b50u);
        put16 (result, 0);
        put16 (result, 0);
        put16 (result, (std::uint32_t) entries);
        put16 (result, (std::uint32_t) entries);
        put32 (result, (std::uint32_t) centralDirectory.size());
        put32 (result, directoryOffset);
        put16 (result, 0);
        return result;
    }
};

void writeArray (std::string& source, const char* name, const Bytes& data)
{
    source += "const unsigned char ";
    source += name;
    source += "[] = {";
    for (size_t i = 0; i < data.size(); ++i)
    {
        if (i % 20 == 0)
            source += "\n    ";
        source += std::to_string ((unsigned) data[i]);
        source += ",";
    }
    source += "\n};\nconst std::size_t ";
    source += name;
    source += "Size = sizeof (";
    source += name;
    source += ");\n\n";
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: %s <output.cpp> <presets folder> <image.png>\n", argv[0]);
        return 2;
    }

    std::vector<std::filesystem::path> presetFiles;
    for (const auto& entry : std::filesystem::directory_iterator (argv[2]))
        if (entry.is_regular_file() && entry.path().extension() == ".tvprs")
            presetFiles.push_back (entry.path());
    std::sort (presetFiles.begin(), presetFiles.end(),
               [] (const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });

    ZipWriter zip;
    if (! zip.add ("Presets/", {}) || ! zip.add ("Presets/Factory/", {}))
        return 1;
    for (const auto& path : presetFiles)
    {
        Bytes content;
        if (! readFile (path, content) || ! zip.add ("Presets/Factory/" + path.filename().string(), content))
        {
            std::fprintf (stderr, "cannot pack %s\n", path.string().c_str());
            return 1;
        }
    }

    Bytes image;
    if (! readFile (argv[3], image))
    {
        std::fprintf (stderr, "cannot read %s\n", argv[3]);
        return 1;
    }

    std::string source = "// Generated by tarvel_resource_packer from resources/factory. Do not edit.\n"
                         "#include \"presets/FactoryResources.h\"\n\nnamespace FactoryResources\n{\n";
    writeArray (source, "factoryPresetArchive", zip.finish());
    writeArray (source, "userPresetsImage", image);
    source += "} // namespace FactoryResources\n";

    // Rewrite only on change, so that an unchanged archive does not recompile the library.
    Bytes existing;
    if (readFile (argv[1], existing) && std::string (existing.begin(), existing.end()) == source)
        return 0;
    std::ofstream out (argv[1], std::ios::binary | std::ios::trunc);
    out << source;
    return out ? 0 : 1;
}
