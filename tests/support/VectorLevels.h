#pragma once

#include "engine/dsp/VectorLevel.h"

#include <vector>

// Puts back the vector level in use (the environment's) when a test that caps it is done.
struct VectorLevelRestorer
{
    const VectorLevel saved = activeVectorLevel();
    ~VectorLevelRestorer() { setVectorLevelCap (saved); }
};

// Every level this processor runs, lowest first.
inline std::vector<VectorLevel> vectorLevelsOfThisMachine()
{
    std::vector<VectorLevel> levels;
    for (const auto level : { VectorLevel::standard, VectorLevel::avx2, VectorLevel::avx512 })
        if ((int) level <= (int) supportedVectorLevel())
            levels.push_back (level);
    return levels;
}
