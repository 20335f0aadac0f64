#pragma once

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

// Lets JUCE's asynchronous messages run, as they do between two clicks of a user.
inline void pumpMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
}

// Clicks a button as the user does: only one that is shown and enabled.
inline void press (juce::Button& button)
{
    ASSERT_TRUE (button.isEnabled()) << button.getButtonText();
    ASSERT_TRUE (button.isShowing()) << button.getButtonText();
    button.triggerClick();
    pumpMessages();
}
