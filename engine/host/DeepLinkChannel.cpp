/*
 * Passes a deep link between two processes of one user over a Unix stream socket. The sending side
 * connects, writes the link with a line feed and waits for the answer until a deadline. The
 * listening side binds the same path once through Listen, after which repeated Poll calls accept
 * clients, collect their bytes and answer each one. Both sides derive the path from SocketPath, so
 * they meet only when they see the same runtime folder.
 */
#include "engine/host/DeepLinkChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/host/Host.h"

namespace engine {

namespace {

constexpr const char* SocketName = "velunora.sock";
// A client that has not sent a whole link by then is dropped, so a stuck peer never holds a slot.
constexpr auto ClientTimeout = std::chrono::seconds(2);
constexpr std::size_t MaxClients = 8;

// A folder that only this user can enter: a real directory (not a link), owned by us, no group or
// other access.
bool IsPrivateDirectory(const std::filesystem::path& dir) {
    // lstat does not follow a symbolic link, so a link to a directory fails the S_ISDIR test
    // below.
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) return false;
    // Mode 0700 masked with 077 gives 0 and passes; 0750 leaves 050 and fails.
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

bool FillAddress(const std::filesystem::path& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    // The size must stay below the capacity because the copy includes the terminating zero.
    if (text.empty() || text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

int Connect(const std::filesystem::path& path) {
    sockaddr_un address;
    if (!FillAddress(path, address)) return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SameUser(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    // The kernel supplies the peer's user id, not the peer itself. A failed query counts as a
    // different user.
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == getuid();
}

void SendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // send may take only part of the data, so the rest goes round again. MSG_NOSIGNAL turns a
        // closed peer into an error return instead of a SIGPIPE that would end the process.
        ssize_t sent = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent <= 0) return;
        data.remove_prefix(std::size_t(sent));
    }
}

}  // namespace

std::filesystem::path DeepLinkChannel::SocketPath() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        std::filesystem::path dir(runtime);
        if (IsPrivateDirectory(dir)) return dir / SocketName;
    }
    std::filesystem::path dir = "/tmp/velunora-" + std::to_string(getuid());
    // An existing folder is fine here, since an earlier run may have made it; the check below
    // decides whether it can be used.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    if (!IsPrivateDirectory(dir)) {
        Log::Warning("host: " + dir.string() + " is not a private folder; deep links cannot be handed over");
        return {};
    }
    return dir / SocketName;
}

bool DeepLinkChannel::HandOver(const std::string& url, double timeoutSeconds) {
    if (!Host::IsAppLink(url)) return false;
    std::filesystem::path socketPath = SocketPath();
    if (socketPath.empty()) return false;
    int fd = Connect(socketPath);
    if (fd < 0) return false;
    SendAll(fd, url + "\n");
    std::string answer;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    // One deadline covers the whole answer, however many pieces it comes in: with 2 seconds
    // allowed and a first piece after 0.5, the next poll waits at most about 1500 ms.
    while (answer.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0) break;
        char buffer[64];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.append(buffer, std::size_t(n));
    }
    close(fd);
    // A timeout, an early close or a refusal leaves some other text here, and all of them count as
    // not handed over.
    return answer == "ok\n";
}

bool DeepLinkChannel::Listen() {
    if (listener >= 0) return true;
    std::filesystem::path socketPath = SocketPath();
    sockaddr_un address;
    if (socketPath.empty() || !FillAddress(socketPath, address)) return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // The second attempt is for the case where the first found a leftover socket file and removed
    // it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            if (listen(fd, int(MaxClients)) != 0) break;
            listener = fd;
            path = socketPath;
            return true;
        }
        if (errno != EADDRINUSE) break;
        // Someone answers there: another instance runs. Nobody answers: a crashed instance's leftover.
        int probe = Connect(socketPath);
        if (probe >= 0) {
            close(probe);
            close(fd);
            Log::Warning("host: another instance is running; deep links go to it");
            return false;
        }
        // bind fails while the file exists, even with no process behind it, so it has to go before
        // the next attempt.
        unlink(socketPath.c_str());
    }
    Log::Warning("host: cannot listen for deep links at " + socketPath.string() + ": " +
                 std::strerror(errno));
    close(fd);
    return false;
}

void DeepLinkChannel::AppendWaitFds(std::vector<int>& fds) const {
    if (listener >= 0) fds.push_back(listener);
    for (const Client& c : clients)
        if (c.fd >= 0) fds.push_back(c.fd);
}

// Only marks the entry with -1, because Poll is still looping over clients when it calls this; the
// entry is erased after that loop.
void DeepLinkChannel::Reply(Client& client, bool accepted) {
    SendAll(client.fd, accepted ? "ok\n" : "rejected\n");
    close(client.fd);
    client.fd = -1;
}

void DeepLinkChannel::Poll(const std::function<void(std::string)>& onLink) {
    if (listener < 0) return;
    // With all slots taken, further connections stay in the listen queue until a later Poll has
    // room.
    while (clients.size() < MaxClients) {
        int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        if (!SameUser(fd)) {
            close(fd);
            continue;
        }
        clients.push_back({fd, {}, std::chrono::steady_clock::now() + ClientTimeout});
    }
    auto now = std::chrono::steady_clock::now();
    for (Client& client : clients) {
        char buffer[512];
        ssize_t n;
        // Reads until nothing is left (n is -1) or the peer has closed its side (n is 0). The size
        // limit, a full link plus its line feed, stops a peer that keeps sending from holding the
        // loop.
        while ((n = recv(client.fd, buffer, sizeof buffer, 0)) > 0) {
            client.received.append(buffer, std::size_t(n));
            if (client.received.size() > Host::MaxLinkBytes + 1) break;
        }
        std::size_t end = client.received.find('\n');
        if (end != std::string::npos) {
            std::string link = client.received.substr(0, end);
            // The line feed must be the last byte received: "velunora:a" and its feed are 11 bytes
            // with end at 10, which passes, while one more byte after the feed fails.
            bool valid = end + 1 == client.received.size() && Host::IsAppLink(link);
            if (!valid) Log::Warning("host: rejected a malformed deep link from another process");
            Reply(client, valid);
            // The client is answered and closed first, so it does not wait for whatever onLink
            // does.
            if (valid) onLink(std::move(link));
        } else if (client.received.size() > Host::MaxLinkBytes || n == 0 || now > client.deadline) {
            Reply(client, false);
        }
    }
    // Clients with an unfinished link and time left stay for the next Poll.
    std::erase_if(clients, [](const Client& c) { return c.fd < 0; });
}

DeepLinkChannel::~DeepLinkChannel() {
    for (Client& client : clients)
        close(client.fd);
    // The socket file is removed only by an instance that bound it; one whose Listen failed must
    // leave the running instance's file in place.
    if (listener >= 0) {
        close(listener);
        unlink(path.c_str());
    }
}

}  // namespace engine
