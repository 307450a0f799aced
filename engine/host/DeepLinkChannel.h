// Single-instance hand-over of deep links: the running app listens on a Unix socket in the user's
// runtime folder, and a second invocation with a link sends it there and exits. Only processes of the
// same user may connect; what arrives is checked to be one velunora link.
//
// Wire: the client sends the link and a line feed; the server answers "ok\n" or "rejected\n" and
// closes.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace engine {

class DeepLinkChannel {
  public:
    DeepLinkChannel() = default;
    ~DeepLinkChannel();
    DeepLinkChannel(const DeepLinkChannel&) = delete;
    DeepLinkChannel& operator=(const DeepLinkChannel&) = delete;

    // $XDG_RUNTIME_DIR/velunora.sock, else /tmp/velunora-UID/velunora.sock. Empty when neither folder
    // is private to this user (then there is no hand-over).
    static std::filesystem::path SocketPath();

    // Gives url to the running instance; true once it confirmed. False when none listens or it refused.
    static bool HandOver(const std::string& url, double timeoutSeconds = 2.0);

    // Starts listening; false (with a warning) when another instance already listens or the socket
    // cannot be made. A socket file left behind by a crashed instance is replaced.
    bool Listen();
    bool IsListening() const { return listener >= 0; }
    // Accepts and reads without blocking; calls onLink with each valid link that completed.
    void Poll(const std::function<void(std::string)>& onLink);
    // The sockets to wait on for the next Poll to have something to do (none while not listening).
    void AppendWaitFds(std::vector<int>& fds) const;

  private:
    struct Client {
        int fd;
        std::string received;
        std::chrono::steady_clock::time_point deadline;
    };
    void Reply(Client& client, bool accepted);

    int listener = -1;
    std::filesystem::path path;
    std::vector<Client> clients;
};

}  // namespace engine
