/*
 * Derives the editor's units from its height and resolves which metrics apply, first by walking up
 * the component tree, then through a per-thread pointer. That pointer leads to the copy inside the
 * innermost live scope object, so scopes must end on their own thread in reverse order of
 * creation.
 */
#include "ui/framework/look/DesignMetrics.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
const DesignMetrics defaultMetrics {};
thread_local const DesignMetrics* installedMetrics = nullptr;
} // namespace

DesignMetrics DesignMetrics::compute (float height, bool hasSeveralPages, bool hasKeyboardSpace) noexcept
{
    const float u = height / 360.0f;
    DesignMetrics m;
    m.initialHeight = height;
    m.currentHeight = height;
    m.lineUnit = 1.5f * u;
    m.fontUnit = 20.0f * u;
    m.marginUnit = 2.2f * u;
    m.headerHeight = 35.0f * u;
    m.pageSelectorHeight = hasSeveralPages ? 25.0f * u : 0.0f;
    m.keyboardHeight = hasKeyboardSpace ? 50.0f * u : 0.0f;
    // The height must not be 0. At 720 with both extras u is 2, so 720 - 70 - 50 - 100 leaves 500,
    // a fraction of about 0.694.
    m.contentFraction = (height - m.headerHeight - m.pageSelectorHeight - m.keyboardHeight) / height;
    return m;
}

const DesignMetrics& DesignMetrics::current() noexcept
{
    return installedMetrics != nullptr ? *installedMetrics : defaultMetrics;
}

const DesignMetrics& DesignMetrics::of (const juce::Component& component) noexcept
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (auto* provider = dynamic_cast<const DesignMetricsProvider*> (c))
            return provider->getDesignMetrics();

    return current();
}

ScopedDesignMetrics::ScopedDesignMetrics (const DesignMetrics& metrics) noexcept
    : installed (metrics), previous (installedMetrics)
{
    installedMetrics = &installed;
}

ScopedDesignMetrics::~ScopedDesignMetrics()
{
    installedMetrics = previous;
}
