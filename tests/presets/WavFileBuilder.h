#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

// Builds WAV files byte by byte, so tests can state sizes and fields no writer would produce.
namespace WavFileBuilder
{
using Bytes = std::vector<std::uint8_t>;

inline void put16 (Bytes& b, std::uint32_t v)
{
    b.push_back ((std::uint8_t) v);
    b.push_back ((std::uint8_t) (v >> 8));
}

inline void put32 (Bytes& b, std::uint32_t v)
{
    put16 (b, v & 0xffffu);
    put16 (b, v >> 16);
}

inline void put64 (Bytes& b, std::uint64_t v)
{
    put32 (b, (std::uint32_t) v);
    put32 (b, (std::uint32_t) (v >> 32));
}

struct Chunk
{
    std::string id;
    Bytes body;
    std::optional<std::uint32_t> statedSize;  // the size written in the header, when not the body's
};

// "RIFF" (or "RF64"), a size, "WAVE", then the chunks, each padded to an even length.
inline Bytes riff (const std::vector<Chunk>& chunks, const char* form = "RIFF")
{
    Bytes out (form, form + 4);
    put32 (out, 0);
    out.insert (out.end(), { 'W', 'A', 'V', 'E' });
    for (const auto& c : chunks)
    {
        out.insert (out.end(), c.id.begin(), c.id.end());
        put32 (out, c.statedSize.value_or ((std::uint32_t) c.body.size()));
        out.insert (out.end(), c.body.begin(), c.body.end());
        if ((c.body.size() & 1) != 0)
            out.push_back (0);
    }
    const auto size = (std::uint32_t) (out.size() - 8);
    std::memcpy (out.data() + 4, &size, 4);  // the tests run on little-endian machines only
    return out;
}

// A plain "fmt " chunk: format tag 1 (integer PCM) or 3 (float).
inline Chunk format (std::uint16_t tag, std::uint16_t channels, std::uint16_t bits, std::optional<std::uint16_t> blockAlign = {},
                     std::uint32_t sampleRate = 48000)
{
    Bytes b;
    const std::uint16_t align = blockAlign.value_or ((std::uint16_t) (channels * bits / 8));
    put16 (b, tag);
    put16 (b, channels);
    put32 (b, sampleRate);
    put32 (b, sampleRate * align);
    put16 (b, align);
    put16 (b, bits);
    return { "fmt ", b, {} };
}

// A WAVE_FORMAT_EXTENSIBLE "fmt " chunk with the standard sub-format of the given code.
inline Chunk extensibleFormat (std::uint16_t code, std::uint16_t channels, std::uint16_t bits, std::uint32_t channelMask)
{
    Chunk c = format (0xfffe, channels, bits);
    put16 (c.body, 22);
    put16 (c.body, bits);
    put32 (c.body, channelMask);
    put32 (c.body, code);
    c.body.insert (c.body.end(), { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 });
    return c;
}

inline Chunk floatData (const std::vector<float>& samples)
{
    Bytes b (samples.size() * 4);
    std::memcpy (b.data(), samples.data(), b.size());
    return { "data", b, {} };
}

inline Chunk doubleData (const std::vector<double>& samples)
{
    Bytes b (samples.size() * 8);
    std::memcpy (b.data(), samples.data(), b.size());
    return { "data", b, {} };
}

inline Chunk int16Data (const std::vector<std::int16_t>& samples)
{
    Bytes b;
    for (auto s : samples)
        put16 (b, (std::uint16_t) s);
    return { "data", b, {} };
}

// An "smpl" chunk with the given loop count and loops actually present.
inline Chunk sampler (std::uint32_t loopCount, int loopsPresent)
{
    Bytes b;
    for (int i = 0; i < 7; ++i)
        put32 (b, 0);
    put32 (b, loopCount);
    put32 (b, 0);
    for (int i = 0; i < loopsPresent * 6; ++i)
        put32 (b, 0);
    return { "smpl", b, {} };
}

// A "cue " chunk with the given point count and points actually present.
inline Chunk cuePoints (std::uint32_t pointCount, int pointsPresent)
{
    Bytes b;
    put32 (b, pointCount);
    for (int i = 0; i < pointsPresent * 6; ++i)
        put32 (b, 0);
    return { "cue ", b, {} };
}

inline Chunk withStatedSize (Chunk c, std::uint32_t size)
{
    c.statedSize = size;
    return c;
}

// Samples i / n, a ramp over -1...1 that no load may change.
inline std::vector<float> rampSamples (size_t n)
{
    std::vector<float> v (n);
    for (size_t i = 0; i < n; ++i)
        v[i] = -1.0f + 2.0f * (float) i / (float) n;
    return v;
}
} // namespace WavFileBuilder
