/*
 * Checks the plug-in header's layout, icon rendering, overlay buttons and update notice, on a
 * shell built by ShellFixture or, once, on a header built directly. Clicks go to the real buttons,
 * and the results are read from component state and from the test editor's counters. The update
 * tests put a LocalHttpServer behind the shell and pump messages until UpdateCheck reports no
 * running check, because the answer arrives after the header is built.
 */
#include "LocalHttpServer.h"
#include "ShellTestSupport.h"

using namespace shelltest;

namespace
{
using R = juce::Rectangle<int>;

// Returns when no check is running or after ten seconds, without failing by itself, so callers
// must assert the outcome. The last pump gives the message loop one more turn before they look at
// the header.
void waitForUpdateChecks()
{
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    while (UpdateCheck::runningChecks() > 0 && juce::Time::getMillisecondCounter() < end)
        pump (10);
    pump (20);
}
} // namespace

TEST (PluginHeaderLayout, BarAtTheDesignSize)
{
    ShellFixture shell (500.0f);
    auto& h = *shell.header;
    ASSERT_EQ (h.getBounds(), R (0, 0, 1000, 48));
    EXPECT_EQ (h.iconButton.getBounds(), R (7, 5, 38, 38));
    EXPECT_EQ (h.versionButton.getBounds(), R (49, 5, 322, 38));
    // Both buttons share one place, so showing the notice moves nothing else in the bar.
    EXPECT_EQ (h.newVersionButton.getBounds(), h.versionButton.getBounds());
    EXPECT_EQ (h.presetArea.getBounds(), R (375, 5, 249, 38));
    // These three are relative to presetArea: the next arrow ends at 227 + 22 = 249, the area's
    // full width.
    EXPECT_EQ (h.previousButton.getBounds(), R (0, 13, 22, 22));
    EXPECT_EQ (h.nextButton.getBounds(), R (227, 13, 22, 22));
    EXPECT_EQ (h.presetNameButton.getBounds(), R (24, 0, 199, 38));
    EXPECT_EQ (h.diceButton.getBounds(), R (646, 5, 38, 38));
    EXPECT_EQ (h.undoButton.getBounds(), R (706, 5, 38, 38));
    EXPECT_EQ (h.redoButton.getBounds(), R (744, 5, 38, 38));
    EXPECT_EQ (h.logoButton.getBounds(), R (956, 5, 38, 38));
    EXPECT_EQ (h.versionButton.getButtonText(), "QANDEL Tarvel  v1.2.0");
    EXPECT_FALSE (h.undoButton.isEnabled());
    EXPECT_FALSE (h.redoButton.isEnabled());
    EXPECT_EQ (h.iconImageButton.getParentComponent(), nullptr);
}

TEST (PluginHeaderLayout, IconsAreRenderedOnceAtOneHundredPixels)
{
    juce::Path line;
    line.startNewSubPath (10.0f, 50.0f);
    line.lineTo (90.0f, 50.0f);
    const auto image = PluginHeader::renderIconImage (line, 100.0f, 1.5f);
    EXPECT_EQ (image.getWidth(), 100);
    EXPECT_EQ (image.getPixelAt (50, 50), juce::Colours::white);
    // 5 pixels wide around y = 50: rows 48 to 51 full, 47 and 52 half covered, 46 empty.
    EXPECT_EQ (image.getPixelAt (50, 48).getAlpha(), 255);
    // The stroke spans 47.5 to 52.5, so row 47 is half covered: about 128 of 255, with 2 allowed
    // for rounding.
    EXPECT_NEAR (image.getPixelAt (50, 47).getAlpha(), 128, 2);
    EXPECT_EQ (image.getPixelAt (50, 46).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (5, 50).getAlpha(), 0) << "butt ends";
}

TEST (PluginHeaderBehaviour, TogglesKeepAtMostOneOverlayOpenAndReportTheBrowserClosing)
{
    ShellFixture shell;
    auto& h = *shell.header;
    auto& about = *h.overlaysManager->aboutOverlay;
    auto& browser = shell.browser();

    click (h.versionButton);
    EXPECT_TRUE (about.isVisible());
    click (h.presetNameButton);
    EXPECT_FALSE (about.isVisible());
    EXPECT_TRUE (browser.isVisible());
    EXPECT_EQ (shell.testEditor->browserClosings, 0);
    click (h.iconButton);
    EXPECT_TRUE (about.isVisible());
    EXPECT_FALSE (browser.isVisible());
    EXPECT_EQ (shell.testEditor->browserClosings, 0) << "only the name button reports the closing";
    click (h.iconButton);
    EXPECT_FALSE (about.isVisible());
    click (h.presetNameButton);
    click (h.presetNameButton);
    EXPECT_FALSE (browser.isVisible());
    EXPECT_EQ (shell.testEditor->browserClosings, 1);

    click (browser.doneButton);  // hidden already: nothing
    click (h.presetNameButton);
    click (browser.doneButton);
    EXPECT_FALSE (browser.isVisible());
    // Still the one closing from the double click on the name button: closing with "DONE" is not
    // reported.
    EXPECT_EQ (shell.testEditor->browserClosings, 1);

    click (h.diceButton);
    // A fresh shell has both buttons disabled, so they are enabled by hand for the clicks to
    // count.
    h.undoButton.setEnabled (true);
    h.redoButton.setEnabled (true);
    click (h.undoButton);
    click (h.redoButton);
    EXPECT_EQ (shell.testEditor->randomises, 1);
    EXPECT_EQ (shell.testEditor->undos, 1);
    EXPECT_EQ (shell.testEditor->redos, 1);
}

TEST (PluginHeaderBehaviour, TheNameCarriesTheModifiedMark)
{
    ShellFixture shell;
    // The same name is passed twice and only the manager's flag changes in between, so the
    // asterisk comes from the header asking the manager, not from the caller.
    shell.header->setPresetName ("WAVES");
    EXPECT_EQ (shell.header->presetNameButton.getButtonText(), "WAVES");
    shell.manager->modified = true;
    shell.header->setPresetName ("WAVES");
    EXPECT_EQ (shell.header->presetNameButton.getButtonText(), "*WAVES");
}

TEST (PluginHeaderBehaviour, ADesignWithoutIconDocumentShowsTheHeaderImage)
{
    const auto logo = svg (UIResources::QANDEL_svg, UIResources::QANDEL_svgSize);
    juce::Image picture (juce::Image::ARGB, 10, 10, true);
    // Built without the fixture, whose header shows iconButton and leaves iconImageButton without
    // a parent. Here the two swap roles.
    PluginHeader header (nullptr, picture, {}, logo.get(), {}, false, "qndltarvel", {});
    EXPECT_EQ (header.iconImageButton.getParentComponent(), &header);
    EXPECT_EQ (header.iconButton.getParentComponent(), nullptr);
    EXPECT_TRUE (header.headerImage.isValid());
}

TEST (PluginHeaderUpdateNotice, TheLocalServerDecidesWithoutTheHeaderWaiting)
{
    struct Case
    {
        const char* body;
        bool silent;
        bool notice;
    };
    // The shell runs as 1.2.0, so of the answered versions only 1.3.0 is newer. The silent case
    // carries 2.0.0, which would raise the notice if it were ever sent.
    const Case cases[] = { { "1.3.0", false, true }, { "1.2.0", false, false }, { "1.1.0", false, false },
                           { "garbage", false, false }, { "2.0.0", true, false } };
    // A header that waited for the silent server would spend the check's whole timeout, here a
    // minute: far more than building the shell takes on any machine, however busy, so the bound
    // tells waiting from slowness. Building without a server first gives the baseline.
    const auto savedTimeout = UpdateCheck::headerTimeoutMs.exchange (60000);
    // The second pass overwrites the first, which keeps one-time start-up costs out of the
    // baseline. A baseline of 300 ms gives a limit of 20300 ms, far below the 60000 ms timeout.
    double baseline = 0.0;
    for (int i = 0; i < 2; ++i)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        ShellFixture shell (500.0f);
        baseline = juce::Time::getMillisecondCounterHiRes() - start;
    }
    for (const auto& c : cases)
    {
        // Declared before the shell, so it is destroyed after it.
        LocalHttpServer server (c.body, c.silent);
        ASSERT_TRUE (server.isListening());
        const auto start = juce::Time::getMillisecondCounterHiRes();
        ShellFixture shell (500.0f, server.address());
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, baseline + 20000.0) << "the header waited for the server";
        EXPECT_FALSE (shell.header->newVersionButton.isVisible());
        if (c.silent)
        {
            // The server holds the request until it closes, after the shell: the check is still
            // waiting and the notice stays hidden.
            for (int waited = 0; waited < 10000 && server.requestCount() == 0; waited += 10)
                pump (10);
            pump (20);
            EXPECT_GT (UpdateCheck::runningChecks(), 0);
        }
        else
        {
            waitForUpdateChecks();
        }
        EXPECT_EQ (shell.header->newVersionButton.isVisible(), c.notice) << c.body;
        EXPECT_EQ (server.requestCount(), 1);
    }
    // The timeout is shared by every header in the process, so the saved value goes back for later
    // tests.
    UpdateCheck::headerTimeoutMs = savedTimeout;
    // The silent case's check may still be running here. This waits at most 10 s, well short of
    // the minute's timeout, so a count of zero means the closed connection ended the check.
    waitForUpdateChecks();
    EXPECT_EQ (UpdateCheck::runningChecks(), 0) << "closing the silent server ends its check";
}

TEST (PluginHeaderUpdateNotice, AHeaderClosedBeforeTheAnswerIsNotTouched)
{
    LocalHttpServer server ("1.3.0");
    {
        // The shell goes away at once, while its check may still be in flight. The server lives in
        // the outer scope, so the check can still finish, and a late answer then meets a header
        // that no longer exists.
        ShellFixture shell (500.0f, server.address());
    }
    waitForUpdateChecks();
    EXPECT_EQ (server.requestCount(), 1);
}
