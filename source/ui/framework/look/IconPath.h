#pragma once

#include <juce_graphics/juce_graphics.h>

// A vector symbol that stays sharp at every editor size. An owner keeps one object, asks it for
// the path of its current box and strokes or fills the path itself (colour and thickness are the
// owner's choice). The objects keep no state: equal boxes give equal paths.
class IconPath
{
public:
    virtual ~IconPath() = default;

    // The symbol drawn for the box (x, y, width, height): outlines only, non-zero winding.
    virtual juce::Path getPath (float x, float y, float width, float height) const = 0;
};

// Undo arrow: a half circle on the right ending in a tail, an arrowhead pointing left on top.
class UndoPath : public IconPath
{
public:
    juce::Path getPath (float x, float y, float width, float height) const override;
};

// A die showing five, sized from the box's height and centred in the box.
class DicePath : public IconPath
{
public:
    juce::Path getPath (float x, float y, float width, float height) const override;
};

// External link: an open frame with an arrow leaving its top-right corner.
class WebUrlPath : public IconPath
{
public:
    juce::Path getPath (float x, float y, float width, float height) const override;
};

// Folder with a tab on the left half of its top edge.
class PresetPackPath : public IconPath
{
public:
    juce::Path getPath (float x, float y, float width, float height) const override;
};

// Five-pointed star, point up, in the square of the box's height at the box's left.
class StarPath : public IconPath
{
public:
    juce::Path getPath (float x, float y, float width, float height) const override;
};
