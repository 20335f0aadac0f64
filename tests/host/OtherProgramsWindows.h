#pragma once

#include <atomic>
#include <chrono>
#include <thread>

// Another program on the same display: over a connection of its own, on a thread of its own, it
// keeps opening and closing a top-level window, as a busy desktop (or other hosts' editors)
// would. Started before the module is loaded, its thread is one of the host's.
class OtherProgramsWindows
{
public:
    explicit OtherProgramsWindows (std::chrono::milliseconds interval);
    ~OtherProgramsWindows();

    bool isOpen() const { return display != nullptr; }
    long windowsOpened() const { return opened.load(); }

    OtherProgramsWindows (const OtherProgramsWindows&) = delete;
    OtherProgramsWindows& operator= (const OtherProgramsWindows&) = delete;

private:
    void openAndCloseWindows (std::chrono::milliseconds interval);

    void* display = nullptr;
    std::atomic<bool> running { true };
    std::atomic<long> opened { 0 };
    std::thread thread;
};
