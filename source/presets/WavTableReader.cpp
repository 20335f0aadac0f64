#include "presets/WavTableReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace
{
// A file of nothing but empty chunks would otherwise cost a read per eight bytes; the files
// tables come in hold a handful.
constexpr int largestChunkCount = 4096;
constexpr std::uint32_t noSize = 0xffffffffu;

std::uint16_t le16 (const std::uint8_t* p) noexcept { return (std::uint16_t) (p[0] | (p[1] << 8)); }
std::uint32_t le32 (const std::uint8_t* p) noexcept
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}
std::uint64_t le64 (const std::uint8_t* p) noexcept { return (std::uint64_t) le32 (p) | ((std::uint64_t) le32 (p + 4) << 32); }

bool isId (const std::uint8_t* p, const char* id) noexcept { return std::memcmp (p, id, 4) == 0; }

bool readExactly (juce::InputStream& in, void* destination, int bytes)
{
    return in.read (destination, bytes) == bytes;
}

// WAVE_FORMAT_EXTENSIBLE sub-formats: the first four bytes are the format code, the other
// twelve are the standard media-subtype suffix, or the ambisonic one JUCE's writer uses.
constexpr std::array<std::uint8_t, 12> standardSuffix { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
constexpr std::array<std::uint8_t, 12> ambisonicSuffix { 0x21, 0x07, 0xd3, 0x11, 0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };
} // namespace

WavTableReader::WavTableReader (juce::InputStream& stream) : input (stream)
{
    valid = parseHeader();
    if (! valid)
        lengthInSamples = 0;
}

bool WavTableReader::parseHeader()
{
    const std::int64_t total = input.getTotalLength();
    if (total < 12 || ! input.setPosition (0))
        return false;
    const auto end = (std::uint64_t) total;

    std::uint8_t header[12];
    if (! readExactly (input, header, 12) || ! isId (header + 8, "WAVE"))
        return false;
    const bool rf64 = isId (header, "RF64");
    if (! rf64 && ! isId (header, "RIFF"))
        return false;

    // The RIFF size is not trusted: many writers leave it wrong. Chunks are walked up to the
    // end of the stream, and every size is measured against it.
    std::uint64_t dataSize64 = 0;
    bool haveFormat = false, haveData = false;
    std::uint64_t dataBytes = 0;
    std::uint64_t position = 12;

    for (int chunk = 0; chunk < largestChunkCount && position + 8 <= end && ! (haveFormat && haveData); ++chunk)
    {
        std::uint8_t chunkHeader[8];
        if (! input.setPosition ((std::int64_t) position) || ! readExactly (input, chunkHeader, 8))
            return false;
        const std::uint32_t size = le32 (chunkHeader + 4);
        const std::uint64_t body = position + 8;
        const std::uint64_t available = end - body;

        if (isId (chunkHeader, "fmt "))
        {
            if (haveFormat || size < 16 || size > available)
                return false;
            std::uint8_t format[40] = {};
            const auto toRead = (int) std::min<std::uint32_t> (size, sizeof (format));
            if (! readExactly (input, format, toRead) || ! parseFormat (format, size))
                return false;
            haveFormat = true;
        }
        else if (isId (chunkHeader, "ds64") && rf64 && chunk == 0)
        {
            if (size < 28 || size > available)
                return false;
            std::uint8_t ds64[28];
            if (! readExactly (input, ds64, 28))
                return false;
            dataSize64 = le64 (ds64 + 8);
        }
        else if (isId (chunkHeader, "data") && ! haveData)
        {
            // The header may promise more than the stream holds (a cut-off file, or a writer
            // that never came back to fill in the size): only what is there counts.
            const std::uint64_t promised = (rf64 && size == noSize) ? dataSize64 : size;
            dataStart = (std::int64_t) body;
            dataBytes = std::min (promised, available);
            truncated = promised > available;
            haveData = true;
        }

        position = body + size + (size & 1u);
    }

    if (! haveFormat || ! haveData)
        return false;

    lengthInSamples = dataBytes / (std::uint64_t) blockAlign;
    return true;
}

bool WavTableReader::parseFormat (const std::uint8_t* bytes, std::uint32_t size)
{
    std::uint16_t tag = le16 (bytes);
    numChannels = le16 (bytes + 2);
    blockAlign = le16 (bytes + 12);
    sampleRate = (double) le32 (bytes + 4);
    bitsPerSample = le16 (bytes + 14);

    if (tag == 0xfffe)
    {
        if (size < 40)
            return false;
        const std::uint32_t code = le32 (bytes + 24);
        const bool knownSuffix = std::equal (standardSuffix.begin(), standardSuffix.end(), bytes + 28)
                              || std::equal (ambisonicSuffix.begin(), ambisonicSuffix.end(), bytes + 28);
        if (! knownSuffix || code > 0xffffu)
            return false;
        tag = (std::uint16_t) code;
    }

    if (tag == 1)
        floatingPoint = false;
    else if (tag == 3)
        floatingPoint = true;
    else
        return false;

    const bool knownDepth = floatingPoint ? (bitsPerSample == 32 || bitsPerSample == 64)
                                          : (bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32);
    if (numChannels < 1 || ! knownDepth)
        return false;

    // The frame layout must be the plain interleaving of the stated channels and depth;
    // anything else cannot be told apart from a damaged header.
    bytesPerSample = bitsPerSample / 8;
    return blockAlign == numChannels * bytesPerSample;
}

float WavTableReader::sampleAt (const std::uint8_t* p) const noexcept
{
    // Left-justified to 32 bits, as JUCE's integer readers leave samples before they scale them.
    constexpr float intScale = 1.0f / (float) 0x7fffffff;
    switch (bytesPerSample)
    {
        case 1: return (float) (std::int32_t) ((std::uint32_t) (p[0] ^ 0x80u) << 24) * intScale;
        case 2: return (float) (std::int32_t) ((std::uint32_t) le16 (p) << 16) * intScale;
        case 3: return (float) (std::int32_t) (((std::uint32_t) p[0] << 8) | ((std::uint32_t) p[1] << 16) | ((std::uint32_t) p[2] << 24)) * intScale;
        case 4:
            if (floatingPoint)
            {
                float f;
                const std::uint32_t bits = le32 (p);
                std::memcpy (&f, &bits, sizeof (f));
                return std::isfinite (f) ? f : 0.0f;
            }
            return (float) (std::int32_t) le32 (p) * intScale;
        case 8:
        {
            double d;
            const std::uint64_t bits = le64 (p);
            std::memcpy (&d, &bits, sizeof (d));
            // Beyond float's range counts as not finite (and converting it would be undefined).
            return std::fabs (d) <= (double) std::numeric_limits<float>::max() ? (float) d : 0.0f;
        }
        default: return 0.0f;
    }
}

bool WavTableReader::readFirstChannel (float* destination, std::uint64_t count)
{
    return readFrames (&destination, 1, 0, count);
}

bool WavTableReader::readFrames (float* const* destinations, int numDestinations, std::uint64_t start, std::uint64_t count)
{
    if (! valid || start > lengthInSamples || count > lengthInSamples - start)
        return false;
    if (count == 0)
        return true;
    const int channels = std::min (numDestinations, numChannels);

    // Whole frames a buffer at a time. A frame is at most 65,535 bytes (the header's block
    // align is 16 bits and must match the channels), so one always fits.
    constexpr int bufferBytes = 1 << 16;
    std::unique_ptr<std::uint8_t[]> buffer (new std::uint8_t[bufferBytes]);
    const auto stride = (std::uint64_t) blockAlign;
    const std::uint64_t framesPerRead = (std::uint64_t) bufferBytes / stride;

    if (! input.setPosition (dataStart + (std::int64_t) (start * stride)))
        return false;

    for (std::uint64_t done = 0; done < count;)
    {
        const std::uint64_t frames = std::min (framesPerRead, count - done);
        if (! readExactly (input, buffer.get(), (int) (frames * stride)))
            return false;
        for (int c = 0; c < channels; ++c)
            if (destinations[c] != nullptr)
                for (std::uint64_t i = 0; i < frames; ++i)
                    destinations[c][done + i] = sampleAt (buffer.get() + i * stride + (std::uint64_t) (c * bytesPerSample));
        done += frames;
    }
    return true;
}
