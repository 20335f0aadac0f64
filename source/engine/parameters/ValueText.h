#pragma once

#include <string>

// Locale-independent number texts for parameter displays.
namespace ValueText
{
// value written with a fixed number of decimals. Rounds halves away from zero on the decimal
// value the float stands for (8.25 -> "8.3", 0.125 -> "0.13"), so a displayed value never
// depends on binary representation error or on the C locale. A result that rounds to zero is
// written without a minus sign.
std::string formatFixed (double value, int decimals);

// formatFixed without the zero before the decimal point (".25", "-.50").
std::string formatFixedNoLeadingZero (double value, int decimals);

// Digits after the decimal point of value written with 6 decimals, up to the last non-zero one.
int significantDecimals (double value);
} // namespace ValueText
