/*
 * Starts a program with posix_spawn, sends both of its output streams to one temporary file, and
 * follows it by polling waitpid. The constructor creates the file and the process; output is read
 * by opening the file again by path, so it stays readable after the process has ended. WaitForExit
 * is the one place that reaps the child, and it stores the result in exitStatus, which the other
 * methods consult before they touch the pid.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace velunora::testing {

ChildProcess::ChildProcess(const std::filesystem::path& binary, const std::vector<std::string>& args) {
    std::string pattern = (std::filesystem::temp_directory_path() / "velunora-child-XXXXXX").string();
    // mkstemp replaces the X characters in pattern itself, so the real file name can be read from
    // it only after this call.
    int outputFd = ::mkstemp(pattern.data());
    if (outputFd < 0) throw std::runtime_error(std::string("mkstemp: ") + std::strerror(errno));
    outputPath = pattern;

    std::vector<std::string> argvStrings{binary.string()};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv holds pointers into argvStrings, which therefore must not change or go away before the
    // spawn.
    for (auto& s : argvStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    // Both streams share one open file and thus one write position, so neither overwrites the
    // other.
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
    // A child that reads its standard input gets end of file at once instead of waiting on the
    // test's terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // posix_spawn returns the error number instead of setting errno, and it does not search PATH
    // for the binary.
    int error = ::posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outputFd);
    if (error != 0) {
        // The destructor does not run when a constructor throws, so the file is removed here.
        std::filesystem::remove(outputPath);
        throw std::runtime_error("cannot start " + binary.string() + ": " + std::strerror(error));
    }
}

ChildProcess::~ChildProcess() {
    if (pid > 0 && !exitStatus) Stop(std::chrono::seconds(2));
    std::error_code ignored;
    std::filesystem::remove(outputPath, ignored);
}

bool ChildProcess::IsRunning() {
    return !WaitForExit(std::chrono::milliseconds(0));
}

void ChildProcess::Signal(int signal) {
    // Once the child is reaped the system may give its pid to another process, so no signal is
    // sent after that.
    if (!exitStatus) ::kill(pid, signal);
}

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
    if (exitStatus) return exitStatus;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        int status = 0;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // An exit code of 3 is stored as 3; death by SIGKILL, signal 9, is stored as 137.
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exitStatus;
        }
        if (done < 0 && errno != EINTR)
            throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
        // The deadline is checked after waitpid, so a time-out of zero still looks once, which
        // IsRunning relies on.
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int ChildProcess::Stop(std::chrono::milliseconds grace) {
    if (exitStatus) return *exitStatus;
    Signal(SIGTERM);
    if (auto status = WaitForExit(grace)) return *status;
    Signal(SIGKILL);
    // SIGKILL can't be caught, so this wait is normally short; -1 means that the child could not
    // be reaped even then.
    return WaitForExit(std::chrono::seconds(30)).value_or(-1);
}

std::string ChildProcess::Output() const {
    std::ifstream in(outputPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ChildProcess::WaitForOutput(std::string_view text, std::chrono::milliseconds timeout) const {
    const auto until = std::chrono::steady_clock::now() + timeout;
    // Searches the whole output each time, so text that arrived in several writes is still found.
    while (Output().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace velunora::testing
