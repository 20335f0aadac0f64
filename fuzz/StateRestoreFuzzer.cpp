// The state chunk a host hands back, as untrusted bytes: restoring it must return, leave every
// parameter finite and in range, and the next block of audio must be finite. An input that does
// not start with the chunk's "VC2!" header is wrapped in one, so that plain XML reaches the
// parser as often as whole chunks do.
#include "FuzzSupport.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max() - 16)
        return 0;
    auto& env = fuzz::environment();

    if (size >= 4 && std::memcmp (data, "VC2!", 4) == 0)
    {
        env.processor->setStateInformation (data, (int) size);
    }
    else
    {
        std::vector<uint8_t> chunk (8 + size + 1, 0);
        std::memcpy (chunk.data(), "VC2!", 4);
        const auto length = (uint32_t) size;
        std::memcpy (chunk.data() + 4, &length, 4);  // little-endian, as on every target here
        if (size > 0)
            std::memcpy (chunk.data() + 8, data, size);
        env.processor->setStateInformation (chunk.data(), (int) chunk.size());
    }

    env.checkParameters();
    env.processAndCheck();
    return 0;
}
