#include "GalleryDesign.h"

#include "EffectsViewTestSupport.h"

GalleryDesign::GalleryDesign()
{
    width = 1000;
    height = 500;
}

const std::vector<GalleryRow>& GalleryDesign::rows()
{
    using namespace FxIndex;
    static const std::vector<GalleryRow> table {
        { CompDisplay, "compressor", ContainerKind::CompressorView, { CompThreshold, CompSlope } },
        { Tail, "double compressor", ContainerKind::DoubleCompressorView, {} },
        { BandDisplay, "bands", ContainerKind::MultibandCompressor, { LowLower, LowUpper, MidLower, MidUpper, HighLower, HighUpper }, 1.5f },
        { PhaserMix, "phaser", ContainerKind::PhaserView, { PhaserFrequency }, 1.5f },
        { ShapeDrive, "shaper", ContainerKind::WaveshaperView, { ShapeDrive, ShapeBias } },
        { TablePosition, "table", ContainerKind::WavetableView, { TableSecond }, 1.3f },
        { MutableA, "mutable", ContainerKind::Mutable, { MutableB, MutableC }, 0.6f },
        // Reverse, level, start, end, marker, mode, marker switch, fade: the effects kernel's
        // parameters stand in for a sample player's.
        { CompDisplay2, "sample", ContainerKind::SampleView, { MutableB, CompThreshold, TablePosition, TableSecond, TablePosition, MutableC, MutableA, TablePosition }, 1.5f },
    };
    return table;
}

std::map<int, ControlDescription> GalleryDesign::createControlDescriptions()
{
    std::vector<std::pair<int, ControlDescription>> entries;
    for (const auto& row : rows())
        entries.push_back ({ row.parameterIndex, ControlDescription (row.label, row.kind, row.extraIndices, {}, { false, false }, {}) });
    return makeControlDescriptions (std::move (entries));
}
