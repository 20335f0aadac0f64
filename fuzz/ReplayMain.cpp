// Replays inputs through a fuzz target without libFuzzer: every regular file of the folders
// (searched recursively, in name order) and files named on the command line is fed to
// LLVMFuzzerTestOneInput once. A target that finds a broken invariant aborts, so the process
// fails; reading nothing at all is a failure too, since a mistyped corpus path would otherwise
// pass silently.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
extern "C" __attribute__ ((weak)) int LLVMFuzzerInitialize (int* argc, char*** argv);

namespace
{
bool readFile (const std::filesystem::path& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return false;
    bytes.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    return ! in.bad();
}
} // namespace

int main (int argc, char** argv)
{
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize (&argc, &argv);

    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i)
    {
        const std::filesystem::path path (argv[i]);
        std::error_code error;
        if (std::filesystem::is_directory (path, error))
        {
            for (const auto& entry : std::filesystem::recursive_directory_iterator (path, error))
                if (entry.is_regular_file())
                    files.push_back (entry.path());
        }
        else if (std::filesystem::is_regular_file (path, error))
        {
            files.push_back (path);
        }
        else
        {
            std::fprintf (stderr, "no such file or folder: %s\n", argv[i]);
            return 2;
        }
    }
    std::sort (files.begin(), files.end());

    if (files.empty())
    {
        std::fprintf (stderr, "no inputs to replay\n");
        return 2;
    }

    std::vector<uint8_t> bytes;
    for (const auto& file : files)
    {
        if (! readFile (file, bytes))
        {
            std::fprintf (stderr, "cannot read %s\n", file.c_str());
            return 2;
        }
        std::fprintf (stderr, "replaying %s (%zu bytes)\n", file.c_str(), bytes.size());
        // An empty vector's data() may be null; the targets get a valid pointer as libFuzzer gives.
        static const uint8_t empty = 0;
        LLVMFuzzerTestOneInput (bytes.empty() ? &empty : bytes.data(), bytes.size());
    }
    std::fprintf (stderr, "replayed %zu inputs\n", files.size());
    return 0;
}
