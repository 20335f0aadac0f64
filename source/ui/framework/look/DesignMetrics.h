#pragma once

namespace juce
{
class Component;
}

// The design-scaled units every layout and paint routine of the editor sizes itself from.
//
// Each editor owns its own DesignMetrics value, so two editors open at different sizes in one
// host process each draw at their own size. Code reaches the metrics in one of two ways:
//
//  - Explicitly: the size functions (DesignFont.h) have overloads that take a DesignMetrics,
//    and `DesignMetrics::of (component)` finds the metrics of the editor a component lives in
//    (the nearest ancestor, or the component itself, that is a DesignMetricsProvider).
//  - Through the installed metrics: `DesignMetrics::current()` returns the metrics installed
//    on the calling thread by the innermost live ScopedDesignMetrics, or the defaults (every
//    value 1.0) when none is. The argument-free size functions read these.
//
// The rule for users: an editor derives from DesignMetricsProvider, and installs its own
// metrics with a ScopedDesignMetrics around its own layout and painting. A component that
// paints or lays out on its own (every control and look-and-feel routine is called by JUCE
// with only the component at hand) installs the metrics of its editor first:
//
//     void MyControl::paint (juce::Graphics& g)
//     {
//         const ScopedDesignMetrics metrics (DesignMetrics::of (*this));
//         ... getLineThickness(), getDesignFont() ...
//     }
//
// The look-and-feels of this folder already do this in every drawing operation, so a control
// drawn through them needs nothing more. Everything here is message-thread state: the
// installed metrics are per thread, so a picture rendered on another thread installs its own.
struct DesignMetrics
{
    float initialHeight = 1.0f;      // editor height chosen at construction
    float currentHeight = 1.0f;      // editor's current height
    float lineUnit = 1.0f;           // base of line thicknesses
    float fontUnit = 1.0f;           // base of the interface font height
    float marginUnit = 1.0f;         // base of margins
    float headerHeight = 1.0f;
    float pageSelectorHeight = 1.0f; // 0 when the design has a single page
    float keyboardHeight = 1.0f;     // space kept free at the bottom, 0 without it
    float contentFraction = 1.0f;    // share of the height left to the pages

    // The metrics of an editor built `height` pixels high: u = height / 360, the units as
    // multiples of u, and the content fraction what header, page selector and keyboard leave.
    static DesignMetrics compute (float height, bool hasSeveralPages, bool hasKeyboardSpace) noexcept;

    // Ratio of the current to the initial height: the scale of the editor's frame.
    float frameScale() const noexcept { return currentHeight / initialHeight; }

    // s(x): the scale of everything inside the pages, in single precision grouped as
    // (current / initial) * (contentFraction * x).
    float scaled (float x) const noexcept { return (currentHeight / initialHeight) * (contentFraction * x); }

    // The metrics installed on this thread, or the defaults (every value 1.0).
    static const DesignMetrics& current() noexcept;

    // The metrics of the editor `component` belongs to: the component itself or its nearest
    // ancestor that is a DesignMetricsProvider. Without one, the installed metrics.
    static const DesignMetrics& of (const juce::Component& component) noexcept;
};

// Implemented by an editor (or any top-level component that scales with a design) so that the
// components inside it find its metrics.
class DesignMetricsProvider
{
public:
    virtual ~DesignMetricsProvider() = default;
    virtual const DesignMetrics& getDesignMetrics() const noexcept = 0;
};

// Installs metrics on the calling thread for its lifetime; nests, restoring the previously
// installed metrics when it ends. The metrics are copied, so the source may change meanwhile.
class ScopedDesignMetrics
{
public:
    explicit ScopedDesignMetrics (const DesignMetrics& metrics) noexcept;
    ~ScopedDesignMetrics();

    ScopedDesignMetrics (const ScopedDesignMetrics&) = delete;
    ScopedDesignMetrics& operator= (const ScopedDesignMetrics&) = delete;

private:
    DesignMetrics installed;
    const DesignMetrics* previous;
};
