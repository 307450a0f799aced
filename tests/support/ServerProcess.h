// Starts a server binary (velunora-server) on a free loopback port and waits until it answers HTTP (or,
// speaking HTTPS, until it says it listens there), so that a test can talk to it at Url(). The process is
// stopped when the object goes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace velunora::testing {

class ServerProcess {
  public:
    struct Options {
        std::string ListenFlag = "--listen";  // given "127.0.0.1:PORT" as its value
        std::chrono::milliseconds StartTimeout{20'000};
        bool Https = false;  // the server speaks TLS on its port
    };

    // Throws std::runtime_error, with the process's output, when it exits early or does not answer in time.
    ServerProcess(const std::filesystem::path& binary, std::vector<std::string> args, Options options);
    ServerProcess(const std::filesystem::path& binary, std::vector<std::string> args)
        : ServerProcess(binary, std::move(args), Options()) {}

    std::uint16_t Port() const { return port; }
    // "http://127.0.0.1:PORT" (https with Options::Https) followed by path.
    std::string Url(std::string_view path = "") const;
    ChildProcess& Process() { return *process; }
    // SIGTERM (graceful), SIGKILL after grace; returns the exit status.
    int Stop(std::chrono::milliseconds grace = std::chrono::seconds(5)) { return process->Stop(grace); }

    // A port on 127.0.0.1 that was free a moment ago.
    static std::uint16_t FreePort();
    // True when something on 127.0.0.1:port answers an HTTP request (any status).
    static bool Answers(std::uint16_t port);

  private:
    std::uint16_t port = 0;
    bool https = false;
    std::unique_ptr<ChildProcess> process;
};

}  // namespace velunora::testing
