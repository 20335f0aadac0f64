#include "ui/framework/Editor.h"

#include <stdexcept>

#include "engine/parameters/Modulation.h"
#include "presets/PresetManager.h"
#include "ui/framework/ContainerSupport.h"
#include "ui/framework/DropdownListContainer.h"
#include "ui/framework/Page.h"
#include "ui/framework/Section.h"
#include "ui/framework/look/DesignFont.h"

#include <algorithm>
#include <cmath>

namespace
{
// Editors open in the process (message thread only): what only editors draw with is released
// when the last one closes.
int openEditors = 0;

// Caches of the process that only editors fill, and that the next editor rebuilds on its first
// paint: the glyphs the software renderer keeps as edge tables, and the decoded pictures of
// JUCE's image cache no one holds any more (the browser's folder picture). Typefaces stay: they
// are made once per process.
void releaseWhatOnlyEditorsUse()
{
    juce::RenderingHelpers::SoftwareRendererSavedState::clearGlyphCache();
    juce::ImageCache::releaseUnusedImages();
}
} // namespace

Editor::Editor (PluginProcessor* processorToUse, PluginDesign* designToUse, ContainerBuilder* builder, const EditorChrome& chrome)
    : juce::AudioProcessorEditor (*processorToUse),
      processor (processorToUse),
      bindings (std::make_unique<ParameterBindings> (processorToUse->parameters, *processorToUse->kernel->parameterList)),
      design (designToUse)
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::unique_ptr<ContainerBuilder> builderOwner (builder);
    useEmbeddedTypefaceByDefault();
    // paint() covers every pixel with the opaque background, so the window need not clear what
    // it repaints first.
    setOpaque (true);

    controlEditorOverlay = chrome.createValueEditor();
    controlEditorOverlay->setUndoManager (&processor->undoManager);

    pageSelector = std::make_unique<PageSelector>();
    pageSelector->delegate = this;
    auto& tabs = pageSelector->lookAndFeel;
    tabs.useCustomColours = true;
    tabs.onTextColour = juce::Colour (0xff1d1d1d);
    tabs.offTextColour = juce::Colour (0xffffffff);
    tabs.onFillColour = juce::Colour (0xffeee2df);
    tabs.offFillColour = juce::Colour (0xff00b8f8);
    tabs.squareBox = false;
    tabs.drawFrame = false;
    tabs.gradientWhenOff = true;
    tabs.heightScaledText = true;

    processor->kernel->publishDisplay.store (true);

    presetManager = dynamic_cast<PresetManager*> (processor->presetManager.get());
    design->initialise (processor->productIdentifier);
    const auto& artwork = design->headerArtwork;
    ownedHeader = chrome.createHeader (artwork);
    design->header = ownedHeader.get();
    header = ownedHeader.get();

    if (presetManager != nullptr)
        header->setSelectedCategories (presetManager->categoryFilter);

    buildContainers (*builderOwner);

    header->setPresetManager (presetManager);
    header->setPresetName (presetManager != nullptr ? presetManager->getShownPresetName() : juce::String ("DEFAULT"));
    header->setDelegate (this);

    builderOwner.reset();

    for (auto* section : allSections())
        if (section->enableRule != nullptr)
            enableRules.push_back (section->enableRule.get());
    for (auto* rule : design->getEnableRules())
        enableRules.push_back (rule);
    visibilitySwitches = design->getVisibilitySwitches();

    subscribeRules();

    addAndMakeVisible (header->getComponent());

    std::vector<std::string> names;
    for (auto* page : design->pages)
    {
        addAndMakeVisible (*page);
        names.push_back (page->name);
    }
    if (design->pages.size() >= 2)
    {
        pageSelector->setPages (names, processor->currentPageIndex);
        addAndMakeVisible (*pageSelector);
    }
    {
        const int shown = processor->currentPageIndex;
        pageSelected (shown);
    }

    overlays = { &controlEditorOverlay->getComponent() };
    for (auto* overlay : header->getOverlays())
        overlays.push_back (overlay);
    for (auto* overlay : overlays)
        addChildComponent (*overlay);

    if (presetManager != nullptr)
    {
        header->setDirectoryList (presetManager->directories);
        header->setPresetList (presetManager->getFilteredPresets());
    }

    primeRules();
    applyRules();

    const int rate = design->getRefreshRate();
    if (rate >= 1)
    {
        startTimer (1000 / rate);
        vBlankRefresh = std::make_unique<VBlankRefresh> (*this, *this, 1000 / rate, [this] { timerCallback(); });
    }

    setResizable (false, true);
    chooseSize();

    refreshPresetList();
    // Told once per instance: the favourites cannot be stored while the settings file cannot
    // be read.
    if (const auto notice = processor->takeSettingsNotice(); notice.isNotEmpty())
        header->showAlert (notice);
    constructionFinished = true;
    ++openEditors;
}

Editor::~Editor()
{
    // No delivery may reach what is freed below.
    vBlankRefresh.reset();
    stopTimer();
    processor->kernel->publishDisplay.store (false);
    ruleSubscriptions.clear();

    for (auto& [index, container] : containers)
        delete container;
    containers.clear();

    for (auto* rule : design->getEnableRules())
        delete rule;
    for (auto* visibilitySwitch : visibilitySwitches)
        delete visibilitySwitch;
    enableRules.clear();
    visibilitySwitches.clear();

    removeAllChildren();
    delete design;
    design = nullptr;
    ownedHeader.reset();
    pageSelector.reset();
    controlEditorOverlay.reset();

    if (constructionFinished && --openEditors == 0)
        releaseWhatOnlyEditorsUse();
}

std::vector<Section*> Editor::allSections() const
{
    std::vector<Section*> sections;
    for (auto* page : design->pages)
        for (const auto& entry : page->entries)
            if (entry.section != nullptr)
                sections.push_back (entry.section);
    return sections;
}

void Editor::buildContainers (ContainerBuilder& builder)
{
    auto* list = processor->kernel->parameterList.get();
    std::vector<int> destinationDropdowns;

    for (auto* slot : list->byIndex)
    {
        jassert (slot != nullptr); // every slot of the table is filled
        if (slot == nullptr)
            continue;

        auto& description = design->controlDescriptions[slot->index];
        if (description.controlType < 0 && description.customContainer == nullptr)
            continue;

        std::vector<ParameterBase*> extras;
        for (const int extra : description.extraParameterIndices)
            extras.push_back (list->byIndex.at ((std::size_t) extra));

        auto items = description.items;
        auto* parameter = dynamic_cast<Parameter*> (slot);
        if (description.controlType == ContainerKind::DropdownList && items.empty() && parameter != nullptr)
        {
            items = parameter->itemNames;
            if (parameter->destinations != nullptr)
                destinationDropdowns.push_back (slot->index);
        }

        UIContainer* container = nullptr;
        if (description.customContainer != nullptr)
        {
            container = description.customContainer;
            container->setParameter (slot);
        }
        else
        {
            // A description with too few extra parameters makes the factory throw before it
            // builds anything; the editor leaves that control out rather than fail to open.
            try
            {
                container = builder.build (slot, description.label, description.controlType, extras, items, description.itemColours);
            }
            catch (const std::out_of_range&)
            {
                container = nullptr;
            }
        }
        // A kind the factory does not know builds nothing; the slot is left out everywhere.
        if (container == nullptr)
            continue;

        container->delegate = this;
        container->attach (*bindings);
        containers[slot->index] = container;
        container->connectorSides = description.connectorSides;

        const auto extraIndices = description.extraParameterIndices;
        for (auto* page : design->pages)
            for (const auto& entry : page->entries)
            {
                auto* section = entry.section;
                if (section == nullptr)
                    continue;
                const auto indices = section->getParameterIndices();
                if (std::find (indices.begin(), indices.end(), slot->index) == indices.end())
                    continue;
                section->addContainer (slot->index, container);
                design->controlDescriptions[slot->index].sectionColour = section->colour;
                for (const int extra : extraIndices)
                    design->controlDescriptions[extra].sectionColour = section->colour;
                break; // the first section of each page
            }
    }

    for (auto* section : allSections())
        section->applyColour();

    colourDestinationDropdowns (destinationDropdowns);
}

void Editor::colourDestinationDropdowns (const std::vector<int>& destinationIndices)
{
    auto* list = processor->kernel->parameterList.get();
    for (const int index : destinationIndices)
    {
        auto* dropdown = dynamic_cast<DropdownListContainer*> (containers[index]);
        auto* parameter = dynamic_cast<Parameter*> (list->byIndex[(std::size_t) index]);
        if (dropdown == nullptr || parameter == nullptr || parameter->destinations == nullptr)
            continue;

        std::vector<std::uint32_t> colours;
        for (const auto& destination : parameter->destinations->destinations)
        {
            const auto match = std::find_if (list->byIndex.begin(), list->byIndex.end(), [&] (const ParameterBase* slot)
                                             { return slot != nullptr && slot->identifier == destination.parameterID; });
            if (match != list->byIndex.end())
                colours.push_back (design->controlDescriptions[(*match)->index].sectionColour);
            else
                colours.push_back (design->getDestinationColour (destination.parameterID));
        }
        // Items without a colour of their own are drawn in the light text colour.
        dropdown->setItemColours (std::move (colours));
    }
}

void Editor::subscribeRules()
{
    // Truncated toward zero (1.7 counts as 1); NaN and infinities (a host may set anything) read
    // as 0, never as whatever a cast to int makes of them. The host parameters that rules and
    // switches watch are integer and boolean ones, whose plain values are whole numbers anyway.
    for (auto* rule : enableRules)
    {
        rulePasses[rule] = true;
        for (const int target : rule->targetIndices)
            rulesByTarget[target].push_back (rule);

        std::vector<int> seen;
        for (std::size_t c = 0; c < rule->conditions.size(); ++c)
        {
            const int index = rule->conditions[c].parameterIndex;
            // Only the first condition of a rule on a parameter follows its changes.
            if (std::find (seen.begin(), seen.end(), index) != seen.end())
                continue;
            seen.push_back (index);
            auto subscription = bindings->subscribe (index, [rule, c] (float value)
                                                     {
                                                         rule->conditions[c].currentValue = ContainerSupport::truncateToInt (value);
                                                         rule->dirty = true;
                                                     });
            if (subscription.isActive())
                ruleSubscriptions.push_back (std::move (subscription));
        }
    }

    std::vector<int> switched;
    for (auto* visibilitySwitch : visibilitySwitches)
    {
        // Only the first switch on a parameter follows its changes.
        if (std::find (switched.begin(), switched.end(), visibilitySwitch->parameterIndex) != switched.end())
            continue;
        switched.push_back (visibilitySwitch->parameterIndex);
        auto subscription = bindings->subscribe (visibilitySwitch->parameterIndex, [visibilitySwitch] (float value)
                                                 {
                                                     visibilitySwitch->currentValue = ContainerSupport::truncateToInt (value);
                                                     visibilitySwitch->dirty = true;
                                                 });
        if (subscription.isActive())
            ruleSubscriptions.push_back (std::move (subscription));
    }
}

void Editor::primeRules()
{
    for (std::size_t r = 0; r < enableRules.size(); ++r)
    {
        auto* rule = enableRules[r];
        for (std::size_t c = 0; c < rule->conditions.size(); ++c)
        {
            const int value = ContainerSupport::roundToInt (getParameterValue (rule->conditions[c].parameterIndex));
            rule->conditions[c].currentValue = value;
        }
        rule->dirty = true;
    }
    for (std::size_t s = 0; s < visibilitySwitches.size(); ++s)
    {
        const int value = ContainerSupport::roundToInt (getParameterValue (visibilitySwitches[s]->parameterIndex));
        visibilitySwitches[s]->currentValue = value;
        visibilitySwitches[s]->dirty = true;
    }
}

juce::Point<float> Editor::initialSize (int designWidth, int designHeight, const juce::Displays::Display* mainDisplay)
{
    float w = (float) designWidth;
    // Without a display (no X server) there is no main display: the design width.
    if (mainDisplay != nullptr)
        w = std::min (w, 0.8f * (float) mainDisplay->userArea.getWidth());
    // A degenerate design or screen leaves nothing sensible to scale: the design size.
    if (! (w > 0.0f) || designWidth <= 0)
        return { (float) designWidth, (float) designHeight };
    return { w, (float) designHeight * w / (float) designWidth };
}

void Editor::chooseSize()
{
    const float designWidth = (float) design->width;
    const float designHeight = (float) design->height;

    const auto initial = initialSize (design->width, design->height, juce::Desktop::getInstance().getDisplays().getPrimaryDisplay());
    const float w = initial.x;
    const float h = initial.y;

    // This editor's own metrics, computed before the first layout.
    metrics = DesignMetrics::compute (h, design->pages.size() >= 2, processor->forwardsMidiToNoteListener());

    setResizeLimits ((int) (designWidth * design->minScale), (int) (designHeight * design->minScale),
                     (int) (designWidth * design->maxScale), (int) (designHeight * design->maxScale));
    if (auto* sizeConstrainer = getConstrainer())
        sizeConstrainer->setFixedAspectRatio (std::max (0.0, (double) w / (double) h));

    if (processor->hasEditorSize)
    {
        setSize ((int) processor->editorWidth, (int) processor->editorHeight);
    }
    else
    {
        setSize ((int) w, (int) h);
        processor->editorWidth = w;
        processor->editorHeight = h;
        processor->hasEditorSize = true;
    }
}

void Editor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (Palette::background));
}

bool Editor::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    // Only the front-most open overlay hears it: one Escape closes one panel.
    for (int i = getNumChildComponents(); --i >= 0;)
    {
        auto* child = getChildComponent (i);
        if (child->isVisible() && std::find (overlays.begin(), overlays.end(), child) != overlays.end())
            return child->keyPressed (key);
    }
    return false;
}

void Editor::resized()
{
    const float width = (float) getWidth();
    const float height = (float) getHeight();
    metrics.currentHeight = height;
    const ScopedDesignMetrics installed (metrics);

    const float r = height / metrics.initialHeight;
    const float hh = r * metrics.headerHeight;
    const float sh = r * metrics.pageSelectorHeight;
    const float kh = r * metrics.keyboardHeight;

    header->getComponent().setBounds (0, 0, truncateToPixels (width), truncateToPixels (hh));
    for (auto* page : design->pages)
        page->setBounds (0, truncateToPixels (sh + hh), truncateToPixels (width), truncateToPixels (height - hh - sh - kh));
    if (design->pages.size() >= 2)
        pageSelector->setBounds (0, truncateToPixels (hh), truncateToPixels (width), truncateToPixels (sh));

    const juce::Rectangle<int> overlayArea (0, juce::roundToInt (hh), juce::roundToInt (width), juce::roundToInt (height - hh - kh));
    for (auto* overlay : overlays)
        overlay->setBounds (overlayArea);

    if (constructionFinished)
    {
        processor->editorWidth = width;
        processor->editorHeight = height;
    }
}

void Editor::timerCallback()
{
    const ScopedDesignMetrics installed (metrics);

    if (presetManager != nullptr)
    {
        // Categories the background check found show in the filtered list and the selected
        // preset's outlines; while it finds many, the list is shown again a few times a second.
        if (presetManager->categoriesFound.load() && ++ticksSinceCategoriesShown >= ticksBetweenCategoryRefreshes)
        {
            presetManager->categoriesFound = false;
            presetManager->listChanged = true;
        }
        if (presetManager->listChanged.exchange (false))
        {
            ticksSinceCategoriesShown = 0;
            refreshPresetList();
        }
        // The header names what the state names, also when no listed preset is current.
        if (presetManager->presetChanged.exchange (false))
            header->setPresetName (presetManager->getShownPresetName());
    }

    header->setUndoRedoEnabled (processor->undoManager.canUndo(), processor->undoManager.canRedo());

    // Changes first, so that the containers and rules they reach show them on this tick.
    bindings->deliverPending();

    // In ascending index, from a list kept beside the map: walking the map's nodes on every tick
    // missed the cache at each of them.
    if (refreshOrder.size() != containers.size())
    {
        refreshOrder.clear();
        for (auto& [index, container] : containers)
            refreshOrder.push_back (container);
    }
    for (auto* container : refreshOrder)
        if (container != nullptr && container->needsRefresh)
            container->refresh();

    applyRules();
}

void Editor::applyRules()
{
    for (auto* rule : enableRules)
        applyEnableRule (rule);
    for (auto* visibilitySwitch : visibilitySwitches)
        applyVisibilitySwitch (visibilitySwitch);
}

void Editor::applyEnableRule (EnableRule* rule)
{
    if (rule == nullptr || ! rule->dirty)
        return;
    const bool passed = rule->passes();
    if (const auto it = rulePasses.find (rule); it != rulePasses.end())
        it->second = passed;

    for (const int index : rule->targetIndices)
    {
        // A control several rules grey (a section's power switch and a rule of the design)
        // stays greyed while any of them fails, whichever of them changed last.
        bool greyed = ! passed;
        if (const auto others = rulesByTarget.find (index); others != rulesByTarget.end())
            for (const auto* other : others->second)
                if (other != rule)
                    if (const auto state = rulePasses.find (other); state != rulePasses.end() && ! state->second)
                        greyed = true;

        // A target whose state does not change is not touched (and so not repainted).
        const auto it = containers.find (index);
        if (it != containers.end() && it->second->greyedOut != greyed)
            it->second->setGreyedOut (greyed);
    }
    rule->dirty = false;
}

void Editor::applyVisibilitySwitch (VisibilitySwitch* visibilitySwitch)
{
    if (visibilitySwitch == nullptr || ! visibilitySwitch->dirty)
        return;
    for (const auto& group : visibilitySwitch->groups)
        for (const int index : group)
            if (const auto it = containers.find (index); it != containers.end() && ! visibilitySwitch->shows (index))
                it->second->setVisible (false);
    const int value = visibilitySwitch->currentValue;
    if (value >= 0 && (std::size_t) value < visibilitySwitch->groups.size())
        for (const int index : visibilitySwitch->groups[(std::size_t) value])
            if (const auto it = containers.find (index); it != containers.end())
                it->second->setVisible (true);
    visibilitySwitch->dirty = false;
}

float Editor::getParameterValue (int parameterIndex)
{
    auto* slot = processor->kernel->parameterList->byIndex.at ((std::size_t) parameterIndex);
    if (slot == nullptr)
        return 0.0f;
    // The parameter object itself: the tree's stored copy lags until the tree's own timer
    // flushes it.
    if (auto* host = processor->parameters.getParameter (juce::String (slot->identifier)))
        return host->convertFrom0to1 (host->getValue());
    return 0.0f;
}

void Editor::refreshPresetList()
{
    if (presetManager == nullptr)
        return;
    header->setPresetList (presetManager->getFilteredPresets());
    if (presetManager->selectedPreset != nullptr)
        header->selectPresetInBrowser (presetManager->selectedPreset);
}

void Editor::showControlEditor (std::vector<ControlEditorItem> items)
{
    std::vector<ControlEditorRow> rows;
    for (const auto& item : items)
    {
        if (item.parameter == nullptr)
            continue;
        if (auto* target = processor->parameters.getParameter (juce::String (item.parameter->identifier)))
            rows.push_back ({ target, item });
    }
    if (rows.empty())
        return;
    // The overlay has two rows: items beyond them are not shown (and never indexed).
    if (rows.size() > controlEditorOverlay->getNumRows())
        rows.resize (controlEditorOverlay->getNumRows());
    controlEditorOverlay->open (std::move (rows));
}

void Editor::pageSelected (int index)
{
    for (int i = 0; i < (int) design->pages.size(); ++i)
    {
        auto* page = design->pages[(std::size_t) i];
        if (i == index)
            for (const auto& entry : page->entries)
                if (entry.section != nullptr)
                    page->addAndMakeVisible (*entry.section);
        page->setVisible (i == index);
    }
    // The tabs follow a page chosen in code too.
    if (index >= 0 && (std::size_t) index < pageSelector->buttons.size())
        pageSelector->buttons[(std::size_t) index]->setToggleState (true, juce::dontSendNotification);
    processor->currentPageIndex = index;
}
