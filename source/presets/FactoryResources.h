#pragma once

#include <cstddef>

// Data embedded in the module at build time from resources/factory: the zip archive of the
// factory presets and the picture of the USER directory.
namespace FactoryResources
{
extern const unsigned char factoryPresetArchive[];
extern const std::size_t factoryPresetArchiveSize;

extern const unsigned char userPresetsImage[];
extern const std::size_t userPresetsImageSize;
} // namespace FactoryResources
