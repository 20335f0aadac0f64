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
        { SeqStep0, "step sequencer", ContainerKind::StepSequencer,
          { SeqStep0 + 1, SeqStep0 + 2, SeqStep0 + 3, SeqStep0 + 4, SeqStep0 + 5, SeqStep0 + 6, SeqStep0 + 7, SeqStep0 + 8, SeqStep0 + 9,
            SeqStep0 + 10, SeqStep0 + 11, SeqStep0 + 12, SeqStep0 + 13, SeqStep0 + 14, SeqStep0 + 15 },
          1.6f },
        { EnvAttack, "envelope", ContainerKind::ADSR, { EnvDecay, EnvSustain, EnvRelease }, 1.0f },
        { ScopeDisplay, "oscilloscope", ContainerKind::MultiOscilloscope, {}, 1.0f },
        { GrainDisplay, "granulizer", ContainerKind::GranulizerView, {}, 1.2f },
        { FireflyDisplay, "firefly", ContainerKind::FireflyView, {}, 1.2f },
        { CompSlope, "xy pad", ContainerKind::XYControl, { ShapeBias } },
        { PhaserFrequency, "filter pad", ContainerKind::Filter, { MidUpper }, 1.3f },
        { LowUpper, "xy midi", ContainerKind::XYMidi, { HighLower, MidLower } },
        { MutableB, "time stop", ContainerKind::TimeStopXYControl, { MutableC, TableSecond } },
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
