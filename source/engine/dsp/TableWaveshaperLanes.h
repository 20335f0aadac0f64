#pragma once

#include "engine/dsp/TableWaveshaper.h"

// The table shaper's vector loops (TableWaveshaperLanes.cpp): eight or sixteen samples at a time,
// with the bits of the one-sample loop, on processors with AVX2 or AVX-512.
namespace TableShaperVectors
{
// What one shaper call reads: the table, its frames and how the input is bent.
struct Frames
{
    const float* table;
    int frameLength;
    int lastFrame;
    bool bipolar;
};

enum class Width
{
    none,
    eight,  // AVX2
    sixteen // AVX-512
};

// The widest the vector level in use runs.
Width widthInUse() noexcept;

// Shapes one or two channels from their first sample on, whole groups of eight (or, wide, of
// sixteen first) where the vector level in use runs them; returns how many samples it shaped.
int shape (float* const* buffers, int channels, const float* positions, const float* folds, const Frames& f, int n, bool wide) noexcept;
} // namespace TableShaperVectors
