/*
 * Lets a user type an exact value for one or two host parameters. Opening the overlay loads each
 * row from its target: the normalised value becomes a plain one, then the number and unit shown in
 * the field. OK or Return parses the text, converts it to the target's scale, limits it and
 * notifies the host. The row then reports through its delegate and the overlay hides, taking both
 * rows with it. Refused text stops before that, so the panel stays open with the parameter
 * unchanged.
 */
#include "ui/shell/ControlEditorOverlay.h"

#include "ui/framework/look/DesignFont.h"
#include "ui/framework/look/Palette.h"
#include "ui/shell/ShellColours.h"

#include <charconv>
#include <cmath>
#include <sstream>

namespace
{
// The value as the stream writes a float: six significant digits, no trailing zeros.
juce::String formatValue (float value)
{
    // 0.1f reads 0.1, and 1234567 reads 1.23457e+06, which parseValue can read back because it
    // accepts exponents.
    std::ostringstream stream;
    stream << value;
    return juce::String (stream.str());
}

const juce::Font& rowFont()
{
    // Built on the first call and shared by the rows; callers derive their own sizes with
    // withHeight, which returns a copy.
    static const juce::Font font = getDesignFont (DesignMetrics());
    return font;
}
} // namespace

ControlEditorParameter::ControlEditorParameter()
{
    nameLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    nameLabel.setJustificationType (juce::Justification::centred);
    unitLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    unitLabel.setJustificationType (juce::Justification::centredLeft);

    valueEditor.setLookAndFeel (&lookAndFeel);
    valueEditor.setMultiLine (false);
    valueEditor.setJustification (juce::Justification::centredLeft);
    valueEditor.setSelectAllWhenFocused (true);
    // Gives the field its normal outline colours, which are set nowhere else.
    markRefused (false);
    valueEditor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    valueEditor.setColour (juce::TextEditor::backgroundColourId, ShellColours::raised());
    valueEditor.onReturnKey = [this] { applyText(); };
    // Any edit clears the red mark of an earlier refusal; selecting the refused text does not
    // change it, so the mark stays until the user types.
    valueEditor.onTextChange = [this] { markRefused (false); };

    for (auto* button : { &okButton, &defaultButton })
    {
        button->setLookAndFeel (&lookAndFeel);
        button->setColour (juce::TextButton::buttonColourId, ShellColours::raised());
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (Palette::background));
    }
    okButton.setColour (juce::TextButton::textColourOnId, juce::Colour (Palette::accentBlue));
    defaultButton.setColour (juce::TextButton::textColourOnId, ShellColours::mutedGrey);
    okButton.onClick = [this] { applyText(); };
    defaultButton.onClick = [this] { resetToDefault(); };

    addAndMakeVisible (nameLabel);
    addAndMakeVisible (valueEditor);
    addAndMakeVisible (unitLabel);
    addAndMakeVisible (okButton);
    addAndMakeVisible (defaultButton);
}

ControlEditorParameter::~ControlEditorParameter()
{
    // The field and buttons point at this row's own lookAndFeel, and JUCE expects nothing to use a
    // look and feel any more when it is destroyed.
    valueEditor.setLookAndFeel (nullptr);
    okButton.setLookAndFeel (nullptr);
    defaultButton.setLookAndFeel (nullptr);
}

void ControlEditorParameter::markRefused (bool refused)
{
    valueEditor.setColour (juce::TextEditor::outlineColourId, refused ? juce::Colour (Palette::accentRed) : juce::Colours::white);
    valueEditor.setColour (juce::TextEditor::focusedOutlineColourId,
                           refused ? juce::Colour (Palette::accentRed) : juce::Colour (Palette::accentBlue));
    valueEditor.repaint();
}

std::string ControlEditorParameter::unitSuffix (const Parameter* p)
{
    if (p == nullptr)
        return {};
    switch (p->unit)
    {
        case ParameterUnit::Percent: return "%";
        case ParameterUnit::Seconds: return "s";
        case ParameterUnit::Milliseconds: return "ms";
        case ParameterUnit::Degrees:
        // The two UTF-8 bytes of the degree sign; juce::String reads a std::string as UTF-8.
        case ParameterUnit::Angle: return "\xc2\xb0";
        // Without the hertz flag a rate is shown as its period, so the unit must agree with the
        // 1000 / v conversion in loadParameter and applyText.
        case ParameterUnit::Rate: return p->hasFlag (ParameterFlags::RateInHertz) ? "Hz" : "ms";
        case ParameterUnit::Frequency: return "Hz";
        case ParameterUnit::Semitones: return "st";
        case ParameterUnit::Decibels: return "dB";
        default: return {};
    }
}

std::optional<float> ControlEditorParameter::parseValue (const juce::String& text, const juce::String& unit)
{
    const auto trimmed = text.trim().toStdString();
    const char* begin = trimmed.data();
    const char* end = begin + trimmed.size();
    // std::from_chars takes a minus sign but no plus sign, so a leading plus is skipped by hand.
    if (begin != end && *begin == '+')
        ++begin;
    double number = 0.0;
    // from_chars ignores the locale: "1,5" stops at the comma and the tail ",5" is refused below.
    // It also reads "inf" and "nan", hence the finite check, and a double too large for a float is
    // refused before the cast.
    const auto [rest, error] = std::from_chars (begin, end, number, std::chars_format::general);
    if (error != std::errc() || ! std::isfinite (number) || std::abs (number) > (double) std::numeric_limits<float>::max())
        return std::nullopt;
    // With the unit Hz, "440", "440 Hz" and "440hz" all give 440, while "440 kHz" is refused
    // rather than read as 440.
    const auto tail = juce::String::fromUTF8 (rest, (int) (end - rest)).trim();
    if (tail.isNotEmpty() && ! tail.equalsIgnoreCase (unit))
        return std::nullopt;
    return (float) number;
}

bool ControlEditorParameter::isRateShownAsPeriod() const
{
    return parameter != nullptr && parameter->unit == ParameterUnit::Rate && ! parameter->hasFlag (ParameterFlags::RateInHertz);
}

void ControlEditorParameter::loadParameter (ControlEditorRow row)
{
    target = row.target;
    parameter = row.item.parameter;
    hasCustomRange = row.item.hasCustomRange;
    // The custom fields are read only while hasCustomRange is set, so values left from an earlier
    // parameter do no harm in the other branch.
    if (hasCustomRange)
    {
        customDefault = row.item.defaultValue;
        unitText = row.item.unit;
        customMin = row.item.minimum;
        customMax = row.item.maximum;
        toNormalised = row.item.toNormalised;
        toPlain = row.item.toPlain;
    }
    else
    {
        unitText = {};
        toNormalised = toPlain = nullptr;
    }

    // A rate of 4 Hz shown as a period becomes 250 ms. A rate of 0 gives infinity, and the field
    // is then left empty below.
    float v = target != nullptr ? target->convertFrom0to1 (target->getValue()) : 0.0f;
    if (isRateShownAsPeriod())
        v = 1000.0f / v;
    // A custom range treats the value so far as a position from 0 to 1: with -12 to 12, 0.25 shows
    // as -6. A converter, when given, replaces this straight line and works on v in place.
    if (hasCustomRange)
    {
        if (toPlain != nullptr)
            toPlain (customMin, customMax, &v, 1);
        else
            v = (customMax - customMin) * v + customMin;
    }

    // The row is reused, and may have been hidden while still marked red.
    markRefused (false);
    valueEditor.setText (std::isfinite (v) ? formatValue (v) : juce::String(), juce::sendNotification);
    nameLabel.setText (row.item.title, juce::dontSendNotification);
    // A custom unit wins over the parameter's own. The label is also what applyText hands to
    // parseValue, so the unit on screen is the one the user may type.
    unitLabel.setText (hasCustomRange && unitText.isNotEmpty() ? unitText : juce::String (unitSuffix (parameter)),
                       juce::dontSendNotification);
    valueEditor.toFront (true);
}

bool ControlEditorParameter::applyText()
{
    if (target == nullptr)
        return false;

    // Refused text carries 0 as a placeholder through the steps below, which skip it, and ends in
    // the refusal branch.
    auto parsed = parseValue (valueEditor.getText(), unitLabel.getText());
    float v = parsed.value_or (0.0f);
    if (parsed && isRateShownAsPeriod())
        v = 1000.0f / v;  // a period of 0 ms has no rate
    if (parsed && hasCustomRange)
    {
        if (toNormalised != nullptr)
            toNormalised (customMin, customMax, &v, 1);
        else if (customMax != customMin)
            v = (v - customMin) / (customMax - customMin);
        else
            v = 0.0f;
    }
    // Also catches a typed period of 0 ms, whose rate is infinite. Selecting the text lets the
    // next keystroke replace it.
    if (! parsed || ! std::isfinite (v))
    {
        markRefused (true);
        valueEditor.selectAll();
        return false;
    }

    setPlainValue (v);
    if (delegate != nullptr)
        delegate->editingFinished();
    return true;
}

void ControlEditorParameter::resetToDefault()
{
    if (target == nullptr)
        return;
    // The default goes to setPlainValue as it is, without the period or range conversion that
    // typed text gets, so it counts as a plain value of the target.
    float v = 0.0f;
    if (hasCustomRange)
        v = customDefault;
    else if (parameter != nullptr)
        v = parameter->defaultValue;
    else
        v = target->convertFrom0to1 (target->getDefaultValue());
    setPlainValue (v);
    if (delegate != nullptr)
        delegate->editingFinished();
}

// Needs a target; both callers check for one first.
void ControlEditorParameter::setPlainValue (float value)
{
    const auto& range = target->getNormalisableRange();
    // In a range of 0 to 100, 250 becomes 100; with whole steps from 0, 2.6 becomes 3.
    const float limited = range.snapToLegalValue (juce::jlimit (range.start, range.end, value));
    const float normalised = target->convertTo0to1 (limited);
    // Compared after snapping, so text that lands on the current value neither notifies the host
    // nor starts an undo step.
    if (normalised == target->getValue())
        return;
    // Must come before the change, so that the change falls into the new transaction.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
    target->setValueNotifyingHost (normalised);
}

void ControlEditorParameter::resized()
{
    // Three bands of equal height. At 300 by 120 the field takes x 4 to 150, the unit 154 to 200
    // and OK 204 to 296, all from y 44 to 76, with the default button below from y 84.
    const int W = getWidth();
    const int H = getHeight();
    nameLabel.setBounds (0, 0, W, H / 3);
    valueEditor.setBounds (4, H / 3 + 4, 3 * W / 6 - 4, H / 3 - 8);
    unitLabel.setBounds (3 * W / 6 + 4, H / 3 + 4, W / 6 - 4, H / 3 - 8);
    okButton.setBounds (4 * W / 6 + 4, H / 3 + 4, 2 * W / 6 - 8, H / 3 - 8);
    defaultButton.setBounds (4, 2 * H / 3 + 4, W - 8, H / 3 - 8);

    nameLabel.setFont (rowFont().withHeight (0.25f * (float) H));
    unitLabel.setFont (rowFont().withHeight (0.2f * (float) H));
    valueEditor.setFont (rowFont().withHeight (0.2f * (float) H));
    // setFont affects text inserted later; this resizes what the field already holds.
    valueEditor.applyFontToAllText (rowFont().withHeight (0.2f * (float) H));
}

ControlEditorOverlay::ControlEditorOverlay()
{
    opacity = 0.95f;
    // Both rows are made once and stay hidden until open loads them; their number is also the
    // limit on how many rows open accepts.
    for (int i = 0; i < 2; ++i)
    {
        auto row = std::make_unique<ControlEditorParameter>();
        row->delegate = this;
        // Escape leaves the value as it was, like a press beside the panel.
        row->valueEditor.onEscapeKey = [this] { setVisible (false); };
        addChildComponent (*row);
        rows.push_back (std::move (row));
    }
}

void ControlEditorOverlay::setUndoManager (juce::UndoManager* manager)
{
    for (auto& row : rows)
        row->undoManager = manager;
}

bool ControlEditorOverlay::open (std::vector<ControlEditorRow> newRows)
{
    // Rows without a target go before the limit is applied, so they do not take the place of a
    // usable one.
    newRows.erase (std::remove_if (newRows.begin(), newRows.end(), [] (const ControlEditorRow& r) { return r.target == nullptr; }),
                   newRows.end());
    if (newRows.size() > rows.size())
        newRows.resize (rows.size());
    // Returns before rowData is touched, so a panel that is already open keeps its rows.
    if (newRows.empty())
        return false;

    rowData = std::move (newRows);
    // Last row first, because loading a row asks for the focus and the first row should ask last.
    for (int j = (int) rowData.size() - 1; j >= 0; --j)
    {
        rows[(size_t) j]->loadParameter (rowData[(size_t) j]);
        rows[(size_t) j]->setVisible (true);
    }
    // Hides the second row when an earlier opening used two and this one uses one.
    for (size_t j = rowData.size(); j < rows.size(); ++j)
        rows[j]->setVisible (false);

    // Called directly because the overlay's size may be unchanged while the number of rows
    // differs. The focus is taken last, since a hidden component cannot get it.
    resized();
    setVisible (true);
    toFront (true);
    rows.front()->valueEditor.grabKeyboardFocus();
    return true;
}

void ControlEditorOverlay::editingFinished()
{
    // Hides directly instead of through close, so onClose is not called.
    setVisible (false);
}

void ControlEditorOverlay::paint (juce::Graphics& g)
{
    g.setColour (ShellColours::darkPanel());
    g.fillRoundedRectangle (panelBounds.toFloat(), 0.015f * (float) panelBounds.getHeight());
}

void ControlEditorOverlay::resized()
{
    const int n = (int) rowData.size();
    if (n == 0)
    {
        // Nothing to show before the first opening.
        panelBounds = {};
        return;
    }

    const int W = getWidth();
    const int H = getHeight();
    const int y0 = (int) (0.35f * (float) H);
    // One row leaves 40% of the width free on each side, two rows 20%: at 1000 pixels that is one
    // row of 200, or two of 300 each.
    const int x0 = (int) ((0.4f / (float) n) * (float) W);
    panelBounds = { x0, y0, std::max (0, W - 2 * x0), std::max (0, H - 2 * y0) };
    for (int i = n - 1; i >= 0; --i)
        rows[(size_t) i]->setBounds (panelBounds.getX() + panelBounds.getWidth() * i / n, panelBounds.getY(),
                                     panelBounds.getWidth() / n, panelBounds.getHeight());
}
