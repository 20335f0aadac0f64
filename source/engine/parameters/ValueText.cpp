/*
 * Writes numbers as text with a fixed number of decimals, rounding the decimal digits instead of
 * the binary value. toDigits splits the shortest exact text, format rounds and reassembles it, and
 * the public functions choose the leading-zero style or count the decimals in use. This way 2.675
 * becomes 2.68 at two decimals, though the nearest float lies slightly below it.
 */
#include "engine/parameters/ValueText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace
{
// Shortest decimal text that reads back as value, split into sign, integer digits and
// fraction digits; non-finite values are returned as they are.
struct DecimalDigits
{
    bool negative = false;
    std::string integerPart;
    std::string fractionPart;
};

DecimalDigits toDigits (double value)
{
    DecimalDigits d;
    d.negative = std::signbit (value);
    const double magnitude = std::fabs (value);

    char text[64];
    // Shortest round-trip text of the float the display value came from; doubles that are not
    // floats fall back to their own shortest text.
    const auto asFloat = (float) magnitude;
    // Widening a float to double exposes digits nobody entered, so a value that fits a float is
    // printed as one: 0.1f gives "0.1", not "0.10000000149".
    auto result = (double) asFloat == magnitude
                      ? std::to_chars (text, text + sizeof (text), asFloat, std::chars_format::fixed)
                      : std::to_chars (text, text + sizeof (text), magnitude, std::chars_format::fixed);
    const std::string s (text, result.ptr);
    const auto point = s.find ('.');
    d.integerPart = point == std::string::npos ? s : s.substr (0, point);
    d.fractionPart = point == std::string::npos ? std::string() : s.substr (point + 1);
    if (d.integerPart.empty())
        d.integerPart = "0";
    return d;
}

std::string format (double value, int decimals, bool dropLeadingZero)
{
    if (! std::isfinite (value))
        return std::isnan (value) ? "nan" : (value > 0 ? "inf" : "-inf");

    decimals = decimals < 0 ? 0 : decimals;
    DecimalDigits d = toDigits (value);

    // Round half away from zero on the decimal digits.
    std::string digits = d.integerPart + d.fractionPart;
    // Number of digits that stay; the one after them decides the rounding. Shorter texts are
    // padded with zeros.
    const size_t keep = d.integerPart.size() + (size_t) decimals;
    digits.resize (std::max (digits.size(), keep), '0');
    const bool roundUp = digits.size() > keep && digits[keep] >= '5';
    digits.resize (keep);

    if (roundUp)
    {
        int i = (int) digits.size() - 1;
        for (; i >= 0; --i)
        {
            if (digits[(size_t) i] == '9')
                digits[(size_t) i] = '0';
            else
            {
                ++digits[(size_t) i];
                break;
            }
        }
        // The carry ran past the first digit: 9.96 at one decimal goes from "99" to "00", and the
        // new 1 makes it 10.0.
        if (i < 0)
            digits.insert (digits.begin(), '1');
    }

    std::string integerDigits = digits.substr (0, digits.size() - (size_t) decimals);
    const std::string fractionDigits = digits.substr (digits.size() - (size_t) decimals);
    if (integerDigits.empty())
        integerDigits = "0";

    // Tested after rounding, so -0.004 at two decimals reads 0.00 without a minus sign.
    const bool allZero = digits.find_first_not_of ('0') == std::string::npos;

    std::string out;
    if (d.negative && ! allZero)
        out += '-';
    if (! (dropLeadingZero && integerDigits == "0"))
        out += integerDigits;
    if (decimals > 0)
        out += "." + fractionDigits;
    return out;
}
} // namespace

namespace ValueText
{
std::string formatFixed (double value, int decimals) { return format (value, decimals, false); }

std::string formatFixedNoLeadingZero (double value, int decimals) { return format (value, decimals, true); }

// Looks at six decimals at most: 0.25 becomes "0.250000" and gives 2, while 3 gives 0. Non-finite
// values have no point and also give 0.
int significantDecimals (double value)
{
    const std::string text = formatFixed (value, 6);
    const auto point = text.find ('.');
    if (point == std::string::npos)
        return 0;
    const auto lastNonZero = text.find_last_not_of ('0');
    return lastNonZero <= point ? 0 : (int) (lastNonZero - point);
}
} // namespace ValueText
