// Hand-over of deep links between two processes over the runtime-folder socket: a second process gives
// its link to the listening one, malformed input is refused, a crashed instance's socket is replaced,
// and a folder others can enter is never used.
#include "engine/host/DeepLinkChannel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "engine/host/HostApp.h"
#include "engine/host/SdlHost.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Each test gets its own private runtime folder, so nothing meets a real instance.
class DeepLinkChannelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("velunora-links-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        chmod(dir.c_str(), 0700);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        saved = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
    void TearDown() override {
        if (saved) {
            setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        fs::remove_all(dir);
    }

    // Polls channel until a link arrives or a few seconds pass.
    static std::vector<std::string> PollFor(DeepLinkChannel& channel, std::size_t count) {
        std::vector<std::string> links;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (links.size() < count && std::chrono::steady_clock::now() < until) {
            channel.Poll([&](std::string url) { links.push_back(std::move(url)); });
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return links;
    }

    // Runs fn in a child process; returns its exit status.
    template <typename Fn>
    static pid_t Spawn(Fn fn) {
        pid_t pid = fork();
        if (pid == 0) _exit(fn());
        return pid;
    }
    static int Wait(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir;
    std::optional<std::string> saved;
};

TEST_F(DeepLinkChannelTest, SecondProcessHandsItsLinkOver) {
    EXPECT_EQ(DeepLinkChannel::SocketPath(), dir / "velunora.sock");
    DeepLinkChannel channel;
    ASSERT_TRUE(channel.Listen());
    pid_t child = Spawn([] { return DeepLinkChannel::HandOver("velunora://chat?scenario=cafe") ? 0 : 1; });
    EXPECT_EQ(PollFor(channel, 1), std::vector<std::string>{"velunora://chat?scenario=cafe"});
    EXPECT_EQ(Wait(child), 0);

    // A second listener in the same folder sees the live instance and stays out.
    DeepLinkChannel other;
    EXPECT_FALSE(other.Listen());
}

TEST_F(DeepLinkChannelTest, NobodyListeningMeansNoHandOver) {
    EXPECT_FALSE(DeepLinkChannel::HandOver("velunora://home", 0.5));
    EXPECT_FALSE(DeepLinkChannel::HandOver("not a link"));
}

TEST_F(DeepLinkChannelTest, MalformedInputIsRefused) {
    DeepLinkChannel channel;
    ASSERT_TRUE(channel.Listen());
    auto send = [this](std::string bytes) {
        return Spawn([path = dir / "velunora.sock", bytes] {
            int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 2;
            (void)!write(fd, bytes.data(), bytes.size());
            shutdown(fd, SHUT_WR);
            char answer[32] = {};
            ssize_t n = read(fd, answer, sizeof answer - 1);
            return n > 0 && std::string(answer) == "rejected\n" ? 0 : 1;
        });
    };
    std::vector<pid_t> children = {
        send("https://evil.example/\n"),
        send("velunora://a\nvelunora://b\n"),          // two links in one message
        send("velunora://" + std::string(5000, 'x')),  // far too long, no line end
        send("velunora://chat\x01\n"),
        send("velunora://unfinished"),  // closes without a line end
    };
    // Serve until every sender has had its answer.
    std::vector<std::string> links;
    std::vector<int> results;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!children.empty() && std::chrono::steady_clock::now() < until) {
        channel.Poll([&](std::string url) { links.push_back(std::move(url)); });
        std::erase_if(children, [&](pid_t child) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) != child) return false;
            results.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
            return true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(children.empty());
    EXPECT_EQ(results, std::vector<int>(5, 0));
    EXPECT_TRUE(links.empty());
    // The channel still serves a good link afterwards.
    pid_t good = Spawn([] { return DeepLinkChannel::HandOver("velunora://words") ? 0 : 1; });
    EXPECT_EQ(PollFor(channel, 1), std::vector<std::string>{"velunora://words"});
    EXPECT_EQ(Wait(good), 0);
}

TEST_F(DeepLinkChannelTest, ReplacesTheSocketOfACrashedInstance) {
    // A socket file that nobody listens on, as a killed instance leaves it.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, (dir / "velunora.sock").c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
    ASSERT_TRUE(fs::exists(dir / "velunora.sock"));

    DeepLinkChannel channel;
    EXPECT_TRUE(channel.Listen());
    pid_t child = Spawn([] { return DeepLinkChannel::HandOver("velunora://profile") ? 0 : 1; });
    EXPECT_EQ(PollFor(channel, 1), std::vector<std::string>{"velunora://profile"});
    EXPECT_EQ(Wait(child), 0);
}

TEST_F(DeepLinkChannelTest, RefusesAFolderOthersCanEnter) {
    chmod(dir.c_str(), 0755);
    // The runtime folder is not private, so the fallback under /tmp is used instead (private there).
    fs::path path = DeepLinkChannel::SocketPath();
    EXPECT_NE(path.parent_path(), dir);
    if (!path.empty()) {
        struct stat st {};
        ASSERT_EQ(lstat(path.parent_path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 077, 0u);
        EXPECT_EQ(st.st_uid, getuid());
    }
}

TEST_F(DeepLinkChannelTest, SecondInvocationOfTheHostExitsAfterHandingOver) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // The running instance, in another process: it reports the link it got through the pipe.
    pid_t running = Spawn([&] {
        DeepLinkChannel channel;
        if (!channel.Listen()) return 3;
        (void)!write(pipeFds[1], "L", 1);
        std::vector<std::string> links = PollFor(channel, 1);
        if (links.empty()) return 4;
        (void)!write(pipeFds[1], links[0].data(), links[0].size());
        return 0;
    });
    char ready = 0;
    ASSERT_EQ(read(pipeFds[0], &ready, 1), 1);

    struct NeverStarted : HostApp {
        bool started = false;
        void Start() override { started = true; }
    } app;
    HostOptions options = HostOptions::Parse({"--offscreen", "velunora://review"});
    SdlHost second(options);
    EXPECT_EQ(second.Run(app), 0);
    EXPECT_FALSE(app.started);
    EXPECT_FALSE(second.IsOpen());

    char received[64] = {};
    ssize_t n = read(pipeFds[0], received, sizeof received - 1);
    EXPECT_EQ(std::string(received, std::size_t(std::max<ssize_t>(n, 0))), "velunora://review");
    EXPECT_EQ(Wait(running), 0);
    close(pipeFds[0]);
    close(pipeFds[1]);
}

}  // namespace
}  // namespace engine
