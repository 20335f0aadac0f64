#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <string>

// Asks the maker's server for the latest released version and tells whether it is newer than
// this build. The server's address is a build setting (TARVEL_UPDATE_SERVER); a build without
// one never sends a request.
namespace UpdateCheck
{
// Reads "major<any char>minor<any char>patch" into three integers. Numbers that cannot be read
// stay 0, as do the ones after them; anything after the third number is ignored.
void parseVersionTriple (int& major, int& minor, int& patch, const std::string& text);

// True when reply names a version greater than current (compared number by number).
bool isNewerVersion (const std::string& reply, const std::string& current);

// The address the build was configured with, empty when none.
juce::String configuredServer();

// The version script's address on server, with the product identifier as its query.
juce::URL makeRequestUrl (const juce::String& server, const juce::String& productIdentifier);

// The install page for the product on the maker's site.
juce::URL makeInstallPageUrl (const juce::String& website, const juce::String& productIdentifier);

// Performs the request and compares, blocking the calling thread for at most about timeoutMs
// (connection and a stalled reply each give up after that long). Empty server: false at once.
bool isNewerVersionAvailable (const juce::String& server, const std::string& productIdentifier, int timeoutMs);

inline constexpr int defaultTimeoutMs = 2000;
// The timeout of the header's check. A test that must tell a header waiting for a silent server
// from one built slowly on a busy machine makes it far longer than building can take.
inline std::atomic<int> headerTimeoutMs { defaultTimeoutMs };

// Runs the check on a thread of its own and calls onResult on the message thread with the
// answer, but only while owner still exists. An empty server calls nothing and starts nothing.
// Returns whether a check was started.
bool checkInBackground (const juce::String& server, const std::string& productIdentifier,
                        juce::Component* owner, std::function<void (bool)> onResult,
                        int timeoutMs = defaultTimeoutMs);

// How many background checks have not finished yet (their threads included).
int runningChecks();
} // namespace UpdateCheck
