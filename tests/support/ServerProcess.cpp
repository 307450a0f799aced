/*
 * Launches a server binary on a loopback port and holds the constructor until the server is up.
 * Each attempt takes a port from FreePort, adds the listen flag and address after the caller's
 * arguments, then polls the child. Plain HTTP counts as up once Answers gets a response; HTTPS is
 * judged by the listening line in the child's output, which must contain Url(), so port and https
 * are set before the polling starts.
 */
#include "tests/support/ServerProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "tests/support/RawHttpClient.h"

namespace velunora::testing {

// Binds to port 0, so the system picks a port, and reads it back with getsockname. The socket is
// closed before returning, which leaves the port open to the server but also to others.
std::uint16_t ServerProcess::FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot find a free port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

bool ServerProcess::Answers(std::uint16_t port) {
    try {
        RawHttpClient client(port);
        client.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        return client.Read(false, std::chrono::seconds(2)).Status != 0;
    } catch (const std::runtime_error&) {
        // A refused connection is the normal case while the server is still starting, so it means
        // "not yet" to the polling loop.
        return false;
    }
}

ServerProcess::ServerProcess(const std::filesystem::path& binary, std::vector<std::string> args,
                             Options options)
    : https(options.Https) {
    // Another process may take the free port before the server binds it: try a few ports.
    std::string lastOutput;
    for (int attempt = 0; attempt < 3; ++attempt) {
        port = FreePort();
        std::vector<std::string> fullArgs = args;
        fullArgs.push_back(options.ListenFlag);
        fullArgs.push_back("127.0.0.1:" + std::to_string(port));
        process = std::make_unique<ChildProcess>(binary, fullArgs);
        auto deadline = std::chrono::steady_clock::now() + options.StartTimeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!process->IsRunning()) break;
            if (https ? process->Output().find("listening on " + Url()) != std::string::npos : Answers(port))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Read before Stop, after which a timeout could no longer be told from an early exit. Only
        // an early exit, as when the port was taken, leads to another attempt.
        bool exited = !process->IsRunning();
        lastOutput = process->Output();
        process->Stop();
        if (!exited) {
            throw std::runtime_error(binary.string() + " did not answer on port " + std::to_string(port) +
                                     "; output:\n" + lastOutput);
        }
    }
    throw std::runtime_error(binary.string() + " exited before answering; output:\n" + lastOutput);
}

std::string ServerProcess::Url(std::string_view path) const {
    return (https ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port) + std::string(path);
}

}  // namespace velunora::testing
