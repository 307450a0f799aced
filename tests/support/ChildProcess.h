// Runs a program for a test (velunora-server, velunora-tool, ...) with its stdout and stderr captured in
// a temporary file, and makes sure it is gone when the test ends.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velunora::testing {

class ChildProcess {
  public:
    // Starts binary with args; throws std::runtime_error when it cannot be started.
    ChildProcess(const std::filesystem::path& binary, const std::vector<std::string>& args);
    // Stops the process when it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid; }
    bool IsRunning();
    void Signal(int signal);
    // The exit status once it has ended within the time-out: the exit code, or 128 + signal number.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
    // SIGTERM, then SIGKILL when it has not ended within grace; returns the exit status.
    int Stop(std::chrono::milliseconds grace = std::chrono::seconds(5));
    // Everything it wrote to stdout and stderr so far.
    std::string Output() const;
    // Whether text shows in the output within the time-out (generous: a busy machine is slow to log).
    bool WaitForOutput(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

  private:
    pid_t pid = -1;
    std::optional<int> exitStatus;
    std::filesystem::path outputPath;
};

}  // namespace velunora::testing
