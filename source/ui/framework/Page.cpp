/*
 * Turns the entries' relative weights into pixel bounds for their sections. The constructor works
 * out once how much weight the full width and height stand for, and each resize walks the entries
 * in order, moving right within a row and taking a new left edge from the anchor when the row
 * value changes. Entries of one row must therefore stand next to each other in the list.
 */
#include "ui/framework/Page.h"

#include "ui/framework/Section.h"

#include <algorithm>
#include <map>

Page::Page (std::vector<PageEntry> pageEntries, std::string pageName) : entries (std::move (pageEntries)), name (std::move (pageName))
{
    for (const auto& entry : entries)
        if (entry.section != nullptr)
            addAndMakeVisible (*entry.section);

    std::map<int, float> rowWidth;
    std::map<int, float> rowHeight;
    for (const auto& entry : entries)
    {
        rowWidth[entry.row] += entry.widthWeight;
        const auto it = rowHeight.find (entry.row);
        // A row counts with its shortest entry, so a taller one can reach down beside the next
        // row. With heights 1 and 3 in row 0 and a height of 2 in row 1, the total is 1 + 2 = 3:
        // the tall section fills the page height and the other two share it as 1/3 and 2/3.
        if (it == rowHeight.end())
            rowHeight[entry.row] = entry.heightWeight;
        else
            it->second = std::min (it->second, entry.heightWeight);
    }

    totalWidthWeight = 0.0f;
    // The widest row fills the page; a row with less weight leaves space at its right.
    for (const auto& [row, width] : rowWidth)
        totalWidthWeight = std::max (totalWidthWeight, width);
    totalHeightWeight = 0.0f;
    for (const auto& [row, height] : rowHeight)
        totalHeightWeight += height;
}

Page::~Page() = default;

void Page::resized()
{
    const float width = (float) getWidth();
    const float height = (float) getHeight();
    // Weights that sum to nothing give every section empty bounds instead of dividing by zero.
    const bool degenerate = ! (totalWidthWeight > 0.0f) || ! (totalHeightWeight > 0.0f);

    struct Placed
    {
        float x, bottom;
    };
    std::vector<Placed> placed;
    placed.reserve (entries.size());

    float x = 0.0f, y = 0.0f;
    int currentRow = 0;
    for (const auto& entry : entries)
    {
        if (entry.row != currentRow)
        {
            // The anchor must be an earlier entry; a design that names another starts the row
            // at the left edge under everything placed so far.
            if (entry.anchorEntry >= 0 && (std::size_t) entry.anchorEntry < placed.size())
            {
                x = placed[(std::size_t) entry.anchorEntry].x;
                y += placed[(std::size_t) entry.anchorEntry].bottom;
            }
            else
            {
                jassertfalse;
                x = 0.0f;
            }
            currentRow = entry.row;
        }

        const float w = degenerate ? 0.0f : width * entry.widthWeight / totalWidthWeight;
        const float h = degenerate ? 0.0f : height * entry.heightWeight / totalHeightWeight;
        if (entry.section != nullptr)
            entry.section->setBounds (truncateToPixels (x), truncateToPixels (y), truncateToPixels (w), truncateToPixels (h));
        // Recorded for an entry without a section too: it takes up its space, and positions here
        // keep matching the entry numbers that anchors use.
        placed.push_back ({ x, y + h });
        x += w;
    }
}
