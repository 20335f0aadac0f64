#pragma once

// What the editor shell shows of the product and its maker.
namespace ProductInfo
{
inline constexpr const char* name = "QANDEL Tarvel";
inline constexpr const char* version = "1.2.0";
inline constexpr const char* identifier = "qndltarvel";

// The maker's site: opened from the header's logo and the about panel, never by a test.
inline constexpr const char* makerWebsite = "https://www.qandel.example";
inline constexpr const char* makerWebsiteText = "www.qandel.example";
} // namespace ProductInfo
