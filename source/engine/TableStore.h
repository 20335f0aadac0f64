#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// The waveshaper's wavetable and its display curves, shared between the table loader (message
// thread), the audio thread and the editor.
//
// A new table is copied into a buffer the audio thread is not reading and handed over through
// an atomic index; the audio thread takes it at a block boundary (takePendingTable), and may keep
// the table it replaces while it fades out of it. Three buffers suffice: the loader reuses a table
// the audio thread has not taken yet, and always finds one of its own.
// Each buffer holds as many samples as its table has (one silent frame at first): a buffer is
// resized only by the loader, off the audio thread, while the audio thread does not read it.
// The display curves (400 points per frame) are drawn off the audio thread, by whoever refreshes
// them (the editor's timer), from the table the audio thread plays; the refresh holds off the
// loader meanwhile (lockTableForReading), so the table it reads cannot be refilled under it. The
// curves are read whole through a sequence counter. Their storage grows with the frames drawn;
// a grown-out array is kept until the store is destroyed, since a reader may still be copying
// from it (growing at least doubles, so what is kept is less than the array in use).
class TableStore
{
public:
    static constexpr std::uint64_t frameSize = 2048;
    static constexpr std::uint64_t maxFrames = 256;
    static constexpr std::uint64_t capacity = frameSize * maxFrames;  // 0x80000
    static constexpr int pointsPerFrame = 400;
    static constexpr std::uint64_t displayCurveCapacity = maxFrames * (std::uint64_t) pointsPerFrame;

    TableStore();
    ~TableStore();

    // Message thread. Copies length samples as whole frames: a table longer than 256 frames is
    // cut to 256, a table shorter than one frame is padded with zeros to one frame. Returns false
    // (and hands nothing over) for no samples.
    bool setTable (const float* samples, std::uint64_t length);

    // Audio thread: makes the table handed over since the last call current. Returns true when
    // the current table changed. With keepLeaving the table it replaces stays as it is, for the
    // audio thread to fade out of, until releaseLeavingTable; while one is kept no new table is
    // taken.
    bool takePendingTable (bool keepLeaving = false) noexcept;
    // Audio thread: whether a table waits to be taken.
    bool hasPendingTable() const noexcept { return pending.load (std::memory_order_relaxed) >= 0; }
    // Audio thread: the table kept by takePendingTable (null when none is), and its release.
    const float* leavingSamples() const noexcept { return leaving >= 0 ? buffers[(size_t) leaving].samples.get() : nullptr; }
    int leavingFrameCount() const noexcept { return leaving >= 0 ? (int) (buffers[(size_t) leaving].length / frameSize) : 0; }
    void releaseLeavingTable() noexcept;

    // The table the audio thread reads: currentLength() samples, whole frames. Audio thread, or
    // any thread holding lockTableForReading().
    const float* currentSamples() const noexcept { return buffers[(size_t) currentIndex()].samples.get(); }
    std::uint64_t currentLength() const noexcept { return buffers[(size_t) currentIndex()].length; }
    int currentFrameCount() const noexcept { return (int) (currentLength() / frameSize); }
    // The same, samples and length taken together (the audio thread may switch tables between
    // two separate reads).
    struct TableRef
    {
        const float* samples;
        std::uint64_t length;
        int frameCount() const noexcept { return (int) (length / frameSize); }
    };
    TableRef currentTable() const noexcept
    {
        const Buffer& b = buffers[(size_t) currentIndex()];
        return { b.samples.get(), b.length };
    }

    // Off the audio thread: while the lock is held no table is loaded, so the current table (and
    // the one the audio thread may take next) stays as it is. Never taken on the audio thread.
    std::unique_lock<std::mutex> lockTableForReading() { return std::unique_lock<std::mutex> (loaderMutex); }

    // Writer side of the display curves.
    void beginCurveUpdate() noexcept;
    // Between beginCurveUpdate and endCurveUpdate, by one writer at a time. Points past the
    // capacity of maxFrames frames are dropped.
    void writeCurvePoints (std::uint64_t first, const float* values, int count);
    void endCurveUpdate (int frameCount) noexcept;

    // Any thread: copies the curves of every frame (frameCount × 400 floats, at most
    // displayCurveCapacity) into destination as one consistent set; returns the frame count.
    int readCurves (float* destination, std::uint64_t destinationSize) const noexcept;
    int getCurveFrameCount() const noexcept { return curveFrames.load (std::memory_order_acquire); }

    // Off the audio thread: bytes held for the table buffers and the display curves.
    std::uint64_t bytesHeld();

private:
    struct Buffer
    {
        std::unique_ptr<float[]> samples;
        std::uint64_t size = 0;  // samples allocated
        std::uint64_t length = frameSize;
    };

    // One array of display curves with its size, published as one pointer so that a reader
    // never pairs an array with another's size.
    struct CurveArray
    {
        explicit CurveArray (std::uint64_t pointCount);
        const std::uint64_t size;
        const std::unique_ptr<std::atomic<float>[]> points;
        CurveArray* previous = nullptr;  // a grown-out array, kept for readers
    };

    int currentIndex() const noexcept { return current.load (std::memory_order_acquire); }

    // Gives a buffer nobody reads back: as the loader's spare when it has none, else parked.
    void release (int index) noexcept;

    // Three buffers: the current table, the one the audio thread fades out of (or a parked one),
    // and the loader's.
    Buffer buffers[3];
    std::atomic<int> current { 0 };  // written by the audio thread only
    std::atomic<int> pending { -1 }; // a filled buffer waiting for the audio thread
    std::atomic<int> spare { 1 };    // the buffer the loader may fill
    int leaving = -1;                // audio thread: the table kept to fade out of
    int parked = 2;                  // audio thread: a free buffer while the loader has its spare
    std::mutex loaderMutex;          // one loader or curve reader at a time; never the audio thread

    std::atomic<CurveArray*> curves { nullptr };  // the newest array, owning the older ones
    std::atomic<std::uint32_t> curveVersion { 0 };
    std::atomic<int> curveFrames { 1 };
};
