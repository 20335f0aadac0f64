#pragma once

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

// What /proc tells of this process's threads: which there are, what each is called and how often
// each has gone to sleep of its own accord (once per wake-up).

inline std::set<pid_t> threadsOfThisProcess()
{
    std::set<pid_t> threads;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/task", error))
        threads.insert ((pid_t) std::stol (entry.path().filename().string()));
    return threads;
}

inline std::string firstLineOf (const std::string& path)
{
    std::ifstream file (path);
    std::string line;
    std::getline (file, line);
    return line;
}

inline std::string nameOf (pid_t thread)
{
    return firstLineOf ("/proc/self/task/" + std::to_string (thread) + "/comm");
}

// A thread that has ended reads as absent.
inline std::optional<long> voluntarySwitches (pid_t thread)
{
    std::ifstream status ("/proc/self/task/" + std::to_string (thread) + "/status");
    const std::string key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline (status, line);)
        if (line.rfind (key, 0) == 0)
            return std::stol (line.substr (key.size()));
    return std::nullopt;
}
