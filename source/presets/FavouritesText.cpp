/*
 * Turns a directory and key into one line of text and back, in two forms that parse tells apart by
 * a leading slash. A plain line is joined unescaped, so it reads back only for pairs that
 * fitsPlainLine accepts; exactLine escapes both parts, and parse undoes that character by
 * character. No state is kept between calls.
 */
#include "presets/FavouritesText.h"

namespace
{
juce::String escape (const juce::String& text)
{
    juce::String escaped;
    escaped.preallocateBytes (text.getNumBytesAsUTF8() + 8);
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '\\' || c == '/')
            escaped << '\\' << juce::String::charToString (c);
        else if (c == '\n')
            escaped << "\\n";
        else if (c == '\r')
            escaped << "\\r";
        else
            escaped << juce::String::charToString (c);
    }
    return escaped;
}
} // namespace

namespace FavouritesText
{
std::optional<Line> parse (const juce::String& line)
{
    if (! line.startsWithChar ('/'))
    {
        const int slash = line.indexOfChar ('/');
        if (slash > 0 && slash < line.length() - 1)
            return Line { line.substring (0, slash), line.substring (slash + 1), false };
        return std::nullopt;
    }

    // "/" directory "/" key, each escaped; anything else is no line of ours.
    juce::String parts[2];
    int part = 0;
    for (auto p = line.getCharPointer() + 1; ! p.isEmpty(); ++p)
    {
        auto c = *p;
        if (c == '/')
        {
            // Checked before the next write, so part never indexes past parts[1]; "/A/B/C" is
            // refused here, while "/A/B\/C" gives "A" and "B/C".
            if (++part > 1)
                return std::nullopt;
            continue;
        }
        if (c == '\\')
        {
            // A backslash that ends the line makes c the terminating zero, which is refused below
            // before the loop can step past the end.
            ++p;
            c = *p;
            if (c == 'n')
                c = '\n';
            else if (c == 'r')
                c = '\r';
            else if (c != '\\' && c != '/')
                return std::nullopt;
        }
        parts[part] << juce::String::charToString (c);
    }
    if (part != 1 || parts[0].isEmpty() || parts[1].isEmpty())
        return std::nullopt;
    return Line { parts[0], parts[1], true };
}

juce::String plainLine (const juce::String& directory, const juce::String& name)
{
    return directory + "/" + name;
}

juce::String exactLine (const juce::String& directory, const juce::String& key)
{
    return "/" + escape (directory) + "/" + escape (key);
}

bool fitsPlainLine (const juce::String& directory, const juce::String& name)
{
    // The name may hold "/", since parse splits at the first one: "A/B/C" gives "A" and "B/C".
    return directory.isNotEmpty() && name.isNotEmpty() && ! directory.containsAnyOf ("/\n\r")
           && ! name.containsAnyOf ("\n\r");
}
} // namespace FavouritesText
