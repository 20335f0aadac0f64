/*
 * Makes MidiKernel ignore MIDI messages and skip its note hooks.
 */
#include "engine/FilterDSPKernel.h"

bool FilterDSPKernel::acceptsNotes()
{
    return false;
}
