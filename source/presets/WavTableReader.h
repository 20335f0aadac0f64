#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// Reads the first channel of a RIFF/WAVE (or RF64) file as a wavetable.
//
// Table files come from any tool and any user, so nothing in them is trusted: chunk sizes are
// checked against the stream before they are used, no chunk but "fmt ", "ds64" and "data" is
// read, and nothing is allocated from a size the file states. The sample count is what the
// data chunk really holds in the stream, whatever its header promises.
//
// Formats: PCM 8 (unsigned), 16, 24 and 32-bit integers, 32 and 64-bit IEEE floats, plain or
// as WAVE_FORMAT_EXTENSIBLE (whose channel mask is ignored). Integers become floats as JUCE's
// readers make them (left-justified to 32 bits, times 1 / 0x7fffffff); a sample that is not
// finite as a float becomes 0.
class WavTableReader
{
public:
    // Parses the header; the stream must know its total length and stay alive while reading.
    explicit WavTableReader (juce::InputStream& stream);

    bool isValid() const noexcept { return valid; }
    int getNumChannels() const noexcept { return numChannels; }
    int getBitsPerSample() const noexcept { return bitsPerSample; }
    bool isFloatingPoint() const noexcept { return floatingPoint; }

    // Whole sample frames the data chunk holds within the stream (0 when not valid).
    std::uint64_t getLengthInSamples() const noexcept { return lengthInSamples; }

    // Reads the first channel of frames [0, count) into destination. Fails, leaving what it
    // wrote so far, when count exceeds the length or the stream ends early.
    bool readFirstChannel (float* destination, std::uint64_t count);

    // Frames per second the header states (0 when not valid).
    double getSampleRate() const noexcept { return sampleRate; }
    // True when the data chunk promises more bytes than the stream holds.
    bool isTruncated() const noexcept { return truncated; }
    // Reads frames [start, start + count) of the first numDestinations channels, channel c into
    // destinations[c]. Fails when the range exceeds the length or the stream ends early.
    bool readFrames (float* const* destinations, int numDestinations, std::uint64_t start, std::uint64_t count);

private:
    bool parseHeader();
    bool parseFormat (const std::uint8_t* bytes, std::uint32_t size);
    float sampleAt (const std::uint8_t* bytes) const noexcept;

    juce::InputStream& input;
    bool valid = false;
    bool floatingPoint = false;
    int numChannels = 0;
    int bitsPerSample = 0;
    int bytesPerSample = 0;
    int blockAlign = 0;
    std::int64_t dataStart = 0;
    std::uint64_t lengthInSamples = 0;
    double sampleRate = 0.0;
    bool truncated = false;
};
