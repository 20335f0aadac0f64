#include "engine/PluginProcessor.h"

#include "engine/dsp/RandomGenerator.h"
#include "platform/FolderProvider.h"
#include "platform/SettingsStore.h"
#include "platform/UntrustedXml.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <utility>

namespace
{
// Float parameters with converters sit on a grid of 0.001 in the host's normalised range.
float toNormalisedGrid (float x) noexcept
{
    return std::round (x / 0.001f) * 0.001f;
}

juce::String toJuceString (const std::string& text)
{
    return juce::String::fromUTF8 (text.c_str(), (int) text.size());
}

bool isNoteEvent (const juce::MidiMessageMetadata& event) noexcept
{
    if (event.numBytes < 1)
        return false;
    const int type = event.data[0] & 0xF0;
    return type == 0x80 || type == 0x90;
}

// The parameter tree's state type, also the root of the state chunk. Read from here, not from
// parameters.state, which a restore on another thread may be replacing.
constexpr const char* parameterStateType = "Parameters";
// The properties of a parameter's child in that tree.
const juce::Identifier parameterIdProperty ("id");
const juce::Identifier parameterValueProperty ("value");

// A value from a restored state: the whole text must be a finite number; anything else is the
// parameter's default. A number outside the parameter's range is clamped to it.
float restoredValue (const juce::String& stored, const Parameter& parameter)
{
    const std::string text = stored.trim().toStdString();
    double value = 0.0;
    const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || ! std::isfinite (value))
        return parameter.defaultValue;
    return (float) std::clamp (value, (double) parameter.minimum, (double) parameter.maximum);
}

constexpr int presetListPollMilliseconds = 20;
constexpr size_t segmentEventCapacity = 1024;
} // namespace

PluginProcessor::PluginProcessor (std::unique_ptr<DSPKernel> kernelToUse, std::string productIdentifierToUse,
                                  std::unique_ptr<PresetHost> presetHost, const BusesProperties& buses)
    : juce::AudioProcessor (buses),
      kernel (std::move (kernelToUse)),
      parameters (*this, &undoManager, parameterStateType, createParameterLayout()),
      presetManager (std::move (presetHost)),
      parameterListeners (
          parameters, [] (void* processor, int index, float value) { static_cast<PluginProcessor*> (processor)->parameterChanged (index, value); },
          this)
{
    settingsFile = FolderProvider::getSettingsFile();
    midiClockBase = juce::Time::getMillisecondCounterHiRes() * 10.0;

    for (auto* parameter : kernel->parameterList->registered)
    {
        parameterListeners.listenTo (parameter->index, toJuceString (parameter->identifier));
        kernel->setParameter (parameter->index, parameter->defaultValue, kernel->rampSamples.load());
    }

    const juce::ValueTree defaultState = copyState();
    presetManager->init (*this, *kernel, defaultState);
    productIdentifier = std::move (productIdentifierToUse);

    segmentEvents.reserve (segmentEventCapacity);
    collectedOutput.ensureSize (4096);

    if (presetManager->needsListSort())
        presetListSortPending.store (true);
}

PluginProcessor::~PluginProcessor()
{
    stopTimer();
    parameterListeners.removeAll();

    presetManager->saveFavouritesIfChanged();
    kernel.reset();
    presetManager.reset();
}

const juce::String PluginProcessor::getName() const
{
    return "QANDEL Tarvel";
}

void PluginProcessor::prepareToPlay (double sampleRate, int)
{
    const int channels = getBusCount (false) > 0 ? getChannelCountOfBus (false, 0) : 0;
    RandomGenerator::seed ((std::uint32_t) std::time (nullptr));

    kernel->numChannels = channels;
    const double rate = (double) (float) sampleRate;
    kernel->sampleRate = rate;

    const auto nyquist = (float) (rate * 0.5);
    if (nyquist != kernel->nyquist)
    {
        kernel->nyquist = nyquist;
        kernel->inverseNyquist = 1.0f / nyquist;
    }

    const auto ramp = (std::uint64_t) std::floor (rate * (double) 0.02f);
    kernel->rampSamples.store (ramp);
    kernel->parameterList->rampSamples = ramp;
    kernel->prepare();

    // The message thread looks for the first block only while blocks may come: a host that has
    // loaded the plug-in without playing it (a scan, a deactivated track) keeps it asleep.
    if (presetListSortPending.load() || presetListSortRequested.load())
        startTimer (presetListPollMilliseconds);
}

void PluginProcessor::releaseResources()
{
    // Once a block has asked for the sort, the timer stays to do it.
    if (presetListSortPending.load())
        stopTimer();
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int blockLength = buffer.getNumSamples();
    if (blockLength <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    if (presetListSortPending.load (std::memory_order_relaxed) && presetListSortPending.exchange (false))
        presetListSortRequested.store (true, std::memory_order_release);

    updateTransport();

    const int latency = kernel->getLatencySamples();
    if (latency != getLatencySamples())
        setLatencySamples (latency);

    // The kernel's work buffers hold maximumBlockSize samples: longer blocks go in pieces, with
    // the channel pointers and the transport moved on for each piece.
    for (int pieceStart = 0; pieceStart < blockLength; pieceStart += DSPKernel::maximumBlockSize)
    {
        const int pieceLength = std::min (blockLength - pieceStart, DSPKernel::maximumBlockSize);
        if (pieceStart > 0 && kernel->transport.isPlaying)
        {
            TransportState& transport = kernel->transport;
            const int previous = DSPKernel::maximumBlockSize;
            transport.timeInSamples += previous;
            transport.ppqPosition += (double) previous / kernel->sampleRate * transport.bpm / 60.0;
        }

        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), pieceStart, pieceLength);
        processPiece (piece, midi, pieceStart, pieceLength, blockLength);
        collectMidiOutput (collectedOutput, pieceStart);
    }

    // The host's events are replaced by the kernel's output.
    midi.clear();
    if (! collectedOutput.isEmpty())
    {
        midi.addEvents (collectedOutput, 0, -1, 0);
        collectedOutput.clear();
    }
}

void PluginProcessor::processPiece (juce::AudioBuffer<float>& piece, const juce::MidiBuffer& midi, int pieceStart, int pieceLength,
                                    int blockLength)
{
    std::int64_t segmentStart = 0;
    segmentEvents.clear();

    for (const auto event : midi)
    {
        // Events outside the block are placed at its last sample.
        const int position = std::clamp (event.samplePosition, 0, blockLength - 1);
        if (position < pieceStart || position >= pieceStart + pieceLength)
            continue;
        const std::int64_t local = position - pieceStart;

        if (isNoteEvent (event) && local != segmentStart)
        {
            flushSegment (piece, segmentStart, local);
            segmentStart = local;
        }

        if (segmentEvents.size() == segmentEvents.capacity())
        {
            // Very dense MIDI: hand over what has been collected so far; the order stays the same.
            handleMidiSegment ({ segmentStart, segmentStart, segmentEvents });
            segmentEvents.clear();
        }
        segmentEvents.emplace_back (event.data, event.numBytes, (int) local);
    }

    flushSegment (piece, segmentStart, pieceLength);
}

void PluginProcessor::flushSegment (juce::AudioBuffer<float>& piece, std::int64_t start, std::int64_t end)
{
    handleMidiSegment ({ start, end, segmentEvents });
    segmentEvents.clear();
    processAudioSegment (piece, end - start, start);
}

void PluginProcessor::updateTransport()
{
    auto* hostPlayHead = getPlayHead();
    if (hostPlayHead == nullptr)
        return;
    const auto position = hostPlayHead->getPosition();
    if (! position.hasValue())
        return;

    TransportState& transport = kernel->transport;
    if (const auto bpm = position->getBpm())
        transport.bpm = *bpm;
    if (const auto ppq = position->getPpqPosition())
        transport.ppqPosition = *ppq;
    if (const auto signature = position->getTimeSignature())
    {
        transport.numerator = (double) signature->numerator;
        transport.denominator = signature->denominator;
    }
    if (const auto samples = position->getTimeInSamples())
        transport.timeInSamples = *samples;
    if (const auto loop = position->getLoopPoints())
    {
        transport.loopStart = loop->ppqStart;
        transport.loopEnd = loop->ppqEnd;
    }
    transport.isPlaying = position->getIsPlaying();
}

double PluginProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool PluginProcessor::acceptsMidi() const
{
    return false;
}

bool PluginProcessor::producesMidi() const
{
    return false;
}

bool PluginProcessor::supportsMPE() const
{
    return false;
}

bool PluginProcessor::hasEditor() const
{
    return true;
}

int PluginProcessor::getNumPrograms()
{
    return 1;
}

int PluginProcessor::getCurrentProgram()
{
    return 0;
}

void PluginProcessor::setCurrentProgram (int)
{
}

const juce::String PluginProcessor::getProgramName (int)
{
    // The one program is the sound the plug-in holds: hosts and validators list it by name,
    // and an empty name counts as a broken program list.
    const juce::String name = presetManager->getCurrentPresetName();
    return name.isNotEmpty() ? name : juce::String ("Default");
}

void PluginProcessor::changeProgramName (int, const juce::String&)
{
}

void PluginProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    const juce::String presetName = presetManager->getCurrentPresetName();
    juce::ValueTree state = copyState();
    presetManager->addStateExtras (state);
    state.setProperty ("PresetName", presetName, nullptr);
    state.setProperty ("HasPresetBeenModified", presetManager->isModified(), nullptr);
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destination);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Parse fully first: a chunk that is not ours, or not readable, changes nothing.
    if (data == nullptr || sizeInBytes <= 0)
        return;
    const auto xml = UntrustedXml::parseStateChunk (data, (size_t) sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameterStateType))
        return;

    // The root's attributes are the state's own properties (preset name, modified mark, the
    // product's extras), kept as text as the tree would keep them.
    juce::ValueTree restored (parameterStateType);
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        restored.setProperty (xml->getAttributeName (i), xml->getAttributeValue (i), nullptr);

    // One child per parameter, in the chunk's order, then the parameters it does not mention
    // (back to their default: the tree alone would keep their current value). A value that is
    // not a finite number is the default too, and one outside the range is clamped, so that a
    // chunk from elsewhere can never put NaN into the chain or be saved back with it.
    const ParameterList& list = *kernel->parameterList;
    std::vector<bool> taken (list.byIndex.size(), false);
    const auto addChild = [&restored] (const Parameter& parameter, float value)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", toJuceString (parameter.identifier), nullptr);
        child.setProperty ("value", value, nullptr);
        restored.appendChild (child, nullptr);
    };

    for (const auto* child : xml->getChildIterator())
    {
        if (child->isTextElement())
            continue;
        // A name the kernel does not know is dropped; a repeated one counts the first time.
        const Parameter* parameter = list.findParameter (child->getStringAttribute ("id").toStdString());
        if (parameter == nullptr || taken[(size_t) parameter->index])
            continue;
        taken[(size_t) parameter->index] = true;
        addChild (*parameter, restoredValue (child->getStringAttribute ("value"), *parameter));
    }
    for (const auto* parameter : list.registered)
        if (! taken[(size_t) parameter->index])
            addChild (*parameter, parameter->defaultValue);

    // One restore at a time: a host's restore on its own thread and a preset load on the message
    // thread must not mix their parameters and preset names.
    const std::lock_guard<std::mutex> lock (restoreLock);
    kernel->needsReset.store (true);
    parameters.replaceState (restored);
    reportRestoredValuesToHost();
    presetManager->restoreStateExtras (*xml);
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto mainOut = layout.getMainOutputChannelSet();
    const auto mainIn = layout.getMainInputChannelSet();
    if (mainOut != juce::AudioChannelSet::mono() && mainOut != juce::AudioChannelSet::stereo())
        return false;
    return mainIn == mainOut;
}

void PluginProcessor::parameterChanged (int index, float newValue)
{
    kernel->setParameter (index, newValue, kernel->rampSamples.load (std::memory_order_relaxed));

    presetManager->markModified();
}

bool PluginProcessor::forwardsMidiToNoteListener()
{
    return false;
}

void PluginProcessor::randomiseParameters()
{
    undoManager.beginNewTransaction();
    for (const auto& [parameter, value] : kernel->randomiseParameters())
    {
        auto* hostParameter = parameters.getParameter (toJuceString (parameter->identifier));
        if (hostParameter == nullptr)
            continue;
        const float current = hostParameter->convertFrom0to1 (hostParameter->getValue());
        if (current != value)
            hostParameter->setValueNotifyingHost (hostParameter->convertTo0to1 (value));
    }
}

void PluginProcessor::handleMidiSegment (const MidiSegment& segment)
{
    const double elapsed = juce::Time::getMillisecondCounterHiRes() * 10.0 - midiClockBase;
    for (const auto& event : segment.events)
    {
        const double time = (double) event.samplePosition + elapsed;
        kernel->handleMidiMessage (event.data, (std::int64_t) time, (std::int64_t) event.samplePosition);
    }
}

void PluginProcessor::stopAllNotes()
{
    kernel->allNotesOff();
}

void PluginProcessor::collectMidiOutput (juce::MidiBuffer&, int)
{
}

void PluginProcessor::loadPresetState (juce::ValueTree state)
{
    const std::lock_guard<std::mutex> lock (restoreLock);
    kernel->needsReset.store (true);
    parameters.replaceState (state);
    reportRestoredValuesToHost();
}

void PluginProcessor::reportRestoredValuesToHost()
{
    // The tree skips a value whose plain form did not change, and an on/off parameter keeps
    // the raw value a host sent (0.78 is "on"): restoring "on" over it would leave the host
    // seeing 0.78. Such a parameter is set to the restored value exactly; the listeners see no
    // change of the plain value, so the kernel is not touched.
    for (auto* parameter : kernel->parameterList->registered)
    {
        const juce::String id = toJuceString (parameter->identifier);
        auto* hostParameter = parameters.getParameter (id);
        const auto* plain = parameters.getRawParameterValue (id);
        if (hostParameter == nullptr || plain == nullptr)
            continue;
        const float restored = hostParameter->convertTo0to1 (plain->load());
        if (hostParameter->getValue() != restored)
            hostParameter->setValueNotifyingHost (restored);
    }
}

void PluginProcessor::saveFavourites (juce::String text)
{
    updateFavourites ([text] (const juce::String&) { return text; });
}

juce::Result PluginProcessor::updateFavourites (const std::function<juce::String (const juce::String& stored)>& merge)
{
    return SettingsStore::update (settingsFile, [&merge] (juce::StringPairArray& values)
    {
        values.set ("appName", "QANDEL Tarvel");
        values.set ("favorites", merge (values["favorites"]));
    });
}

void PluginProcessor::loadFavourites()
{
    const auto stored = SettingsStore::read (settingsFile);
    if (stored.state == SettingsStore::Contents::State::unreadable)
    {
        // The marks this instance shows stay as they are: they live in memory until the file
        // can be read again.
        if (! settingsNoticeGiven && settingsNotice.isEmpty())
            settingsNotice = "The favourites cannot be read or stored: " + stored.problem
                             + ". The file was left as it is; favourites marked now are kept only until the plug-in is closed.";
        return;
    }
    // A file that holds no favourites yet changes no mark; one that holds them, even none
    // (another instance took the last one away), gives the marks.
    if (stored.values.containsKey ("favorites"))
        presetManager->loadFavourites (stored.values["favorites"]);
}

juce::String PluginProcessor::takeSettingsNotice()
{
    settingsNoticeGiven = true;
    return std::exchange (settingsNotice, {});
}

ParameterList* PluginProcessor::getParameterList()
{
    return kernel->parameterList.get();
}

juce::ValueTree PluginProcessor::copyState()
{
    // The tree's flush writes a parameter's value only when the parameter changed since the last
    // flush, and its timer runs on the message thread while a host may construct the instance on
    // a thread of its own. A flush that lands after the parameters were added but before the tree
    // made their children counts every value as written, and those children then stay without a
    // value until the parameter changes. The copy takes each missing value from the parameter.
    juce::ValueTree state = parameters.copyState();
    for (auto child : state)
        if (! child.hasProperty (parameterValueProperty))
            if (const auto* value = parameters.getRawParameterValue (child.getProperty (parameterIdProperty).toString()))
                child.setProperty (parameterValueProperty, value->load(), nullptr);
    return state;
}

juce::AudioProcessorValueTreeState::ParameterLayout PluginProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const Parameter* p : kernel->parameterList->registered)
    {
        const juce::ParameterID id { toJuceString (p->identifier), 1 };
        const juce::String name = toJuceString (p->identifier);

        if (p->unit == ParameterUnit::Integer)
        {
            auto attributes = juce::AudioParameterIntAttributes().withStringFromValueFunction (
                [p] (int value, int) { return toJuceString (p->valueToText != nullptr ? p->valueToText (value) : p->getText ((float) value)); });
            layout.add (std::make_unique<juce::AudioParameterInt> (id, name, (int) p->minimum, (int) p->maximum, (int) p->defaultValue,
                                                                   attributes));
        }
        else if (p->unit == ParameterUnit::Switch)
        {
            layout.add (std::make_unique<juce::AudioParameterBool> (id, name, p->defaultValue != 0.0f));
        }
        else
        {
            juce::NormalisableRange<float> range (p->minimum, p->maximum, 0.0f, 1.0f);
            if (p->toPlain != nullptr && p->toNormalised != nullptr)
            {
                const RangeConverter toPlain = p->toPlain;
                const RangeConverter toNormalised = p->toNormalised;
                range = juce::NormalisableRange<float> (
                    p->minimum, p->maximum,
                    [toPlain] (float start, float end, float normalised)
                    {
                        float value = toNormalisedGrid (normalised);
                        toPlain (start, end, &value, 1);
                        return value;
                    },
                    [toNormalised] (float start, float end, float plain)
                    {
                        float value = plain;
                        toNormalised (start, end, &value, 1);
                        return toNormalisedGrid (value);
                    });
            }
            auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                [p] (float value, int) { return toJuceString (p->getText (value)); });
            layout.add (std::make_unique<juce::AudioParameterFloat> (id, name, range, p->defaultValue, attributes));
        }
    }
    return layout;
}

void PluginProcessor::timerCallback()
{
    if (! presetListSortRequested.exchange (false, std::memory_order_acquire))
        return;
    stopTimer();
    presetManager->sortPresetList();
    loadFavourites();
    presetManager->listSorted();
}
