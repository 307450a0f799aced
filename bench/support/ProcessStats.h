// What a benchmark reads about a child process from /proc: resident memory and CPU time, and the wait
// for a file the child writes to say it reached a point.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/ChildProcess.h"

namespace velunora::bench {

// A "Vm…:" line of /proc/PID/status in MiB (VmRSS, VmHWM), or -1.
inline double StatusMiB(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + ":", 0) == 0) {
            std::istringstream fields(line.substr(key.size() + 1));
            double kib = 0;
            fields >> kib;
            return kib / 1024.0;
        }
    }
    return -1;
}

// CPU seconds that every thread of the process has run so far (the scheduler's nanosecond account in
// /proc/PID/task/*/schedstat: stat's clock ticks are too coarse for a frame that costs microseconds),
// or -1. Threads that already ended are not counted.
inline double CpuSeconds(pid_t pid) {
    std::error_code ec;
    double total = 0;
    bool any = false;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "schedstat");
        long long ns = 0;
        if (in >> ns) {
            total += double(ns) / 1e9;
            any = true;
        }
    }
    return any ? total : -1;
}

// Waits until file exists or the process ended; seconds waited since start, or < 0.
inline double WaitForFile(testing::ChildProcess& child, const std::filesystem::path& file,
                          std::chrono::steady_clock::time_point start, double limitSeconds = 60) {
    while (!std::filesystem::exists(file)) {
        if (!child.IsRunning()) return -1;
        const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (spent > limitSeconds) return -1;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace velunora::bench
