#pragma once

#include <atomic>
#include <cstdint>

// What a view of the waveshaper's transfer curves reads from the kernel that draws them, so that
// the view needs nothing else of the kernel. Every call comes off the audio thread.
class TableCurveDisplay
{
public:
    virtual ~TableCurveDisplay() = default;

    // Draws the curves again when anything they show changed since they were last drawn;
    // true when it drew.
    virtual bool refreshTableDisplay() = 0;
    // Copies the curves of the last drawing whole (at most destinationSize values, frame after
    // frame); returns the frame count.
    virtual int copyDisplayCurves (float* destination, std::uint64_t destinationSize) const = 0;
    // How many values a whole drawing may take.
    virtual std::uint64_t displayCurveValues() const = 0;
    // How many times the curves have been drawn: a new count means new curves to copy.
    virtual std::uint64_t displayCurveDrawingCount() const = 0;
    // Raised when the table changed and when the fold mode changed; the view clears them.
    virtual std::atomic<bool>& tableChangedFlag() = 0;
    virtual std::atomic<bool>& foldChangedFlag() = 0;
};
