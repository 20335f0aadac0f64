/*
 * Answers HTTP requests on a loopback port from one background thread, so a test can fix what a
 * client gets back. Construction binds the port and starts the thread. run() then takes
 * connections one after another: it reads a request, records its first line, raises the count, and
 * replies or holds the line open. The test thread may read the count (atomic) and the request line
 * (under the mutex) while serving goes on.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>

// A tiny HTTP server on 127.0.0.1 for the update-check tests: answers every GET with a fixed
// body, or, when silent, accepts the connection and never answers. It serves a bounded number
// of connections and stops with its owner.
class LocalHttpServer : private juce::Thread
{
public:
    explicit LocalHttpServer (juce::String replyBody, bool silentServer = false)
        : juce::Thread ("local http server"), body (std::move (replyBody)), silent (silentServer)
    {
        // Port 0 lets the system pick a free port, so servers never compete for one. If binding
        // fails no thread starts, and isListening() tells the test.
        if (listener.createListener (0, "127.0.0.1"))
            startThread();
    }

    ~LocalHttpServer() override
    {
        // The flag goes up before the listener closes, so the loop finds it set once the close
        // releases a waiting accept. The 4000 ms outlast the 2000 ms that reading a request may
        // take.
        signalThreadShouldExit();
        listener.close();
        stopThread (4000);
    }

    bool isListening() const { return listener.isConnected() && listener.getBoundPort() > 0; }
    juce::String address() const { return "http://127.0.0.1:" + juce::String (listener.getBoundPort()); }

    int requestCount() const { return requests.load(); }
    juce::String lastRequestLine() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return requestLine;
    }

private:
    void run() override
    {
        for (int served = 0; served < 16 && ! threadShouldExit(); ++served)
        {
            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
            if (client == nullptr)
                return;

            juce::String request;
            char buffer[1024];
            const auto started = juce::Time::getMillisecondCounter();
            // A request can arrive in pieces, so reading goes on until the blank line that ends
            // the headers, for at most two seconds.
            while (! request.contains ("\r\n\r\n") && juce::Time::getMillisecondCounter() - started < 2000
                   && ! threadShouldExit())
            {
                if (client->waitUntilReady (true, 50) <= 0)
                    continue;
                const int n = client->read (buffer, (int) sizeof (buffer), false);
                if (n <= 0)
                    break;
                request += juce::String::fromUTF8 (buffer, n);
            }
            {
                const std::lock_guard<std::mutex> lock (mutex);
                requestLine = request.upToFirstOccurrenceOf ("\r\n", false, false);
            }
            // Counted after the line is stored and before any reply, so a client holding its
            // answer has already been counted.
            ++requests;

            if (silent)
            {
                // Holds the connection open without a byte until the test is over.
                while (! threadShouldExit())
                    wait (20);
                return;
            }

            // Content-Length counts UTF-8 bytes, not characters: a body of "é" has length 2.
            const auto bodyBytes = body.toStdString();
            const juce::String reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: "
                                       + juce::String ((int) bodyBytes.size()) + "\r\n\r\n" + body;
            const auto replyBytes = reply.toStdString();
            client->write (replyBytes.data(), (int) replyBytes.size());
        }
    }

    juce::StreamingSocket listener;
    juce::String body;
    bool silent = false;
    std::atomic<int> requests { 0 };
    mutable std::mutex mutex;
    juce::String requestLine;
};
