#pragma once

#include "presets/PresetManager.h"
#include "presets/Quessel2PresetParser.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

class Quessel2DSPKernel;

// The product's preset library: presets as the base keeps them, plus the wavetable registry
// (factory tables in category folders, user tables in one folder) and the loader that reads a
// table's WAV file into the kernel.
class Quessel2PresetManager : public PresetManager, public Quessel2PresetParserDelegate
{
public:
    Quessel2PresetManager();
    ~Quessel2PresetManager() override;

    void attachKernel (DSPKernel* kernel) override;
    void presetLoaded (Preset* preset, PresetLoadResult result) override;
    void scanFactoryTables() override;
    void scanUserTables() override;

    void selectTable (juce::String name, juce::String category) override;
    void tableChanged() override;

    void registerTable (std::string category, const juce::File& file, bool isUser);

    // Makes registry entry index the current table. Returns false, leaving the current table
    // as it was, for an index outside the registry and for a file that is missing, unreadable,
    // not a regular file, not a WAV file the table reader takes, or holding fewer than one
    // 2,048-sample frame of real samples; a file longer than 256 frames is cut to 256.
    // Message thread; the audio thread takes the new table at its next block.
    bool loadTable (int index);
    // Why the last loadTable did not load, in words that follow "the table ... " ("is gone from
    // its folder", ...); empty after one that did. Any thread.
    juce::String getTableProblem() const;
    // The registry index of the table a reference names (see selectTable); -1 when none.
    int findTable (const juce::String& name, const juce::String& category) const;

    // The processor's table-selector callback, given the kernel's editorPresent flag.
    std::function<void (bool)> onTableChanged;
    // Kept for callers that ask which audio formats tables come in; tables themselves are read
    // by WavTableReader.
    juce::AudioFormatManager audioFormats;
    Quessel2DSPKernel* kernel = nullptr;
    std::string tableExtension = "wav";

private:
    void sortRegistry();
    // loadTable's work: empty when the table now plays, else the problem in words.
    juce::String readTable (int index);
    mutable std::mutex tableProblemLock;
    juce::String tableProblem;
    Quessel2PresetParser* productParser = nullptr;
};
