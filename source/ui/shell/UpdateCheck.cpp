#include "ui/shell/UpdateCheck.h"

#include "ui/shell/ProductInfo.h"

#include <atomic>
#include <sstream>
#include <system_error>
#include <thread>

#ifndef TARVEL_UPDATE_SERVER
 #define TARVEL_UPDATE_SERVER ""
#endif

namespace UpdateCheck
{
namespace
{
std::atomic<int> running { 0 };

// A version reply is a few characters; anything longer is not one.
constexpr int maximumReplyBytes = 256;

std::string readReply (const juce::URL& url, int timeoutMs)
{
    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withConnectionTimeoutMs (timeoutMs)
                             .withNumRedirectsToFollow (0);
    auto stream = url.createInputStream (options);
    if (stream == nullptr)
        return {};

    juce::MemoryBlock block;
    stream->readIntoMemoryBlock (block, maximumReplyBytes);
    return block.toString().toStdString();
}
} // namespace

void parseVersionTriple (int& major, int& minor, int& patch, const std::string& text)
{
    major = minor = patch = 0;
    std::istringstream stream (text);
    int values[3] = { 0, 0, 0 };
    for (int i = 0; i < 3; ++i)
    {
        if (i > 0)
            stream.get();
        int value = 0;
        if (! (stream >> value))
            break;
        values[i] = value;
    }
    major = values[0];
    minor = values[1];
    patch = values[2];
}

bool isNewerVersion (const std::string& reply, const std::string& current)
{
    if (reply.empty())
        return false;

    int local[3], remote[3];
    parseVersionTriple (local[0], local[1], local[2], current);
    parseVersionTriple (remote[0], remote[1], remote[2], reply);
    for (int i = 0; i < 3; ++i)
        if (remote[i] != local[i])
            return remote[i] > local[i];
    return false;
}

juce::String configuredServer()
{
    return juce::String (TARVEL_UPDATE_SERVER).trim();
}

juce::URL makeRequestUrl (const juce::String& server, const juce::String& productIdentifier)
{
    return juce::URL (server.trimCharactersAtEnd ("/") + "/LICENSES/version.php")
        .withParameter ("product_identifier", productIdentifier);
}

juce::URL makeInstallPageUrl (const juce::String& website, const juce::String& productIdentifier)
{
    return juce::URL (website.trimCharactersAtEnd ("/") + "/install/?products=" + productIdentifier);
}

bool isNewerVersionAvailable (const juce::String& server, const std::string& productIdentifier, int timeoutMs)
{
    if (server.trim().isEmpty())
        return false;
    const auto reply = readReply (makeRequestUrl (server.trim(), juce::String (productIdentifier)), timeoutMs);
    return isNewerVersion (reply, ProductInfo::version);
}

bool checkInBackground (const juce::String& server, const std::string& productIdentifier,
                        juce::Component* owner, std::function<void (bool)> onResult, int timeoutMs)
{
    if (server.trim().isEmpty() || onResult == nullptr)
        return false;

    ++running;
    juce::Component::SafePointer<juce::Component> safeOwner (owner);
    // A plain detached thread. JUCE's Thread::launch holds the new thread's lock while it starts
    // it, and a check that ends at once deletes that thread (and its lock) before the launcher
    // lets go of the lock.
    auto check = [server, productIdentifier, timeoutMs, safeOwner, callback = std::move (onResult)]() mutable
    {
        const bool newer = isNewerVersionAvailable (server, productIdentifier, timeoutMs);
        // The owner may be gone by the time the message thread runs this; the safe pointer
        // is read there, never here.
        juce::MessageManager::callAsync ([newer, safeOwner = std::move (safeOwner), callback = std::move (callback)]
        {
            if (safeOwner != nullptr)
                callback (newer);
        });
        --running;
    };
    try
    {
        std::thread (std::move (check)).detach();
    }
    catch (const std::system_error&)
    {
        --running;
        return false;
    }
    return true;
}

int runningChecks()
{
    return running.load();
}
} // namespace UpdateCheck
