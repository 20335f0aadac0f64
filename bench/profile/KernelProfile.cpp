// A fixed amount of work for an instruction-counting profiler: the kernel with every module on
// (the set-up of the kernel benchmark), warmed up, then a given number of blocks of one size in
// measuredBlocks. Run it as
//   valgrind --tool=callgrind --toggle-collect='measuredBlocks*' tarvel_kernel_profile 64 2000
// and divide measuredBlocks' inclusive cost by the samples it processed. A third argument,
// "editor", has the kernel publish its display values as it does while an editor is open.
#include "../AllModulesKernel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace
{
void runBlocks (AllModulesKernel& chain, int blockSize, int blocks)
{
    for (int b = 0; b < blocks; ++b)
        chain.processBlock (blockSize);
}
} // namespace

extern "C" [[gnu::noinline]] void measuredBlocks (AllModulesKernel& chain, int blockSize, int blocks)
{
    runBlocks (chain, blockSize, blocks);
}

int main (int argc, char** argv)
{
    const int blockSize = argc > 1 ? std::atoi (argv[1]) : 64;
    const int blocks = argc > 2 ? std::atoi (argv[2]) : 1000;
    // Calls longer than the kernel's work buffers go through the kernel in pieces, as a host's do.
    constexpr int longestCall = 4096;
    if (blockSize <= 0 || blockSize > longestCall || blocks <= 0)
    {
        std::fprintf (stderr, "usage: tarvel_kernel_profile <block size 1..4096> <blocks> [editor]\n");
        return 1;
    }

    AllModulesKernel chain;
    chain.kernel.publishDisplay = argc > 3 && std::string_view (argv[3]) == "editor";
    chain.warmUp (blockSize, 8192);
    measuredBlocks (chain, blockSize, blocks);

    double sum = 0.0;
    for (int i = 0; i < blockSize; ++i)
        sum += std::abs (chain.outL[(size_t) i]) + std::abs (chain.outR[(size_t) i]);
    std::printf ("%d blocks of %d samples, last block's level %g\n", blocks, blockSize, sum);
    return 0;
}
