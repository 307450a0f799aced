// The velunora-server binary as an operator meets it: --help and bad flags, the database it creates,
// production mode (no dev_code, no gateway), empty catalogues when no folders are given, and a request
// log that never shows a token or a code.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "engine/io/Sqlite.h"
#include "server/service/SqliteSchema.h"
#include "tests/server/integration/LiveServer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RawHttpClient.h"
#include "tests/support/ServerProcess.h"

namespace velunora::testing {
namespace {

const std::filesystem::path Binary = std::filesystem::path(VELUNORA_BINARY_DIR) / "bin/velunora-server";

TEST(ServerProcess, HelpAndBadFlags) {
    ChildProcess help(Binary, {"--help"});
    EXPECT_EQ(help.WaitForExit(std::chrono::seconds(20)), 0);
    for (const char* flag : {"--listen", "--data", "--dev", "--sms-spool", "--packs", "--characters",
                             "--public-url", "--reply-delay-ms"})
        EXPECT_NE(help.Output().find(flag), std::string::npos) << flag;

    ChildProcess bad(Binary, {"--listen", "nowhere"});
    EXPECT_EQ(bad.WaitForExit(std::chrono::seconds(20)), 2);
    EXPECT_NE(bad.Output().find("--listen"), std::string::npos);

    TempDir dir;
    dir.Write("packs/manifest.json", "{ not json");
    ChildProcess broken(Binary, {"--data", (dir / "data").string(), "--packs", (dir / "packs").string(),
                                 "--listen", "127.0.0.1:0"});
    EXPECT_EQ(broken.WaitForExit(std::chrono::seconds(20)), 1) << broken.Output();
}

TEST(ServerProcess, ProductionModeKeepsCodesToTheSms) {
    TempDir dir;
    auto spool = dir / "spool";
    ServerProcess server(Binary, {"--data", (dir / "data").string(), "--sms-spool", spool.string()});
    RawHttpClient client(server.Port());
    std::string body = R"({"phone":"09351112233"})";
    auto otp = client.Exchange(
        "POST /auth/request-otp HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body);
    ASSERT_EQ(otp.Status, 200u) << otp.Body;
    auto reply = nlohmann::json::parse(otp.Body);
    EXPECT_EQ(reply, (nlohmann::json{{"sent", true}, {"dev_code", ""}}));

    // Like a real SMS, the message arrives after the answer (the default delivery takes a second).
    auto delivered = [&] {
        std::vector<std::filesystem::path> visible;
        for (const auto& entry : std::filesystem::directory_iterator(spool))
            if (!entry.path().filename().string().starts_with(".")) visible.push_back(entry.path());
        return visible;
    };
    EXPECT_TRUE(delivered().empty()) << "the SMS was there before the answer";
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (delivered().empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<std::filesystem::path> messages = delivered();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(std::filesystem::status(messages[0]).permissions() & std::filesystem::perms::others_read,
              std::filesystem::perms::none);
    std::string sms = TempDir::Read(messages[0]);
    auto digits = sms.find_first_of("0123456789");
    ASSERT_NE(digits, std::string::npos) << sms;
    std::string code = sms.substr(digits, 6);

    std::string verify = R"({"phone":"+989351112233","code":")" + code + "\"}";
    auto login = client.Exchange(
        "POST /auth/verify-otp HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
        "Content-Length: " +
        std::to_string(verify.size()) + "\r\n\r\n" + verify);
    ASSERT_EQ(login.Status, 200u) << login.Body;
    std::string token = nlohmann::json::parse(login.Body)["token"];

    // Without the development gateway no order can be started; the folders were not given.
    std::string start = R"({"product_id":"credits_240"})";
    auto order =
        client.Exchange("POST /payments/zarinpal/start HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                        token + "\r\nContent-Length: " + std::to_string(start.size()) + "\r\n\r\n" + start);
    EXPECT_EQ(order.Status, 503u);
    EXPECT_EQ(client.Get("/payments/zarinpal/gateway?authority=x").Status, 503u);
    auto characters = client.Get("/characters", "Authorization: Bearer " + token + "\r\n");
    EXPECT_EQ(characters.Body, "[]");
    EXPECT_EQ(nlohmann::json::parse(client.Get("/models/manifest").Body),
              (nlohmann::json{{"version", 1}, {"packs", nlohmann::json::array()}}));

    EXPECT_EQ(server.Stop(), 0) << "a graceful stop";
    std::string log = server.Process().Output();
    EXPECT_NE(log.find("POST /auth/verify-otp 200"), std::string::npos) << log;
    EXPECT_NE(log.find("GET /payments/zarinpal/gateway 503"), std::string::npos) << log;
    EXPECT_EQ(log.find(token), std::string::npos) << "the token reached the log";
    EXPECT_EQ(log.find(code), std::string::npos) << "the code reached the log";
}

TEST(ServerProcess, HangupWithoutTlsKeepsServing) {
    TempDir dir;
    ServerProcess server(Binary, {"--data", (dir / "data").string()});
    server.Process().Signal(SIGHUP);
    EXPECT_TRUE(server.Process().WaitForOutput("nothing to reload")) << server.Process().Output();
    EXPECT_TRUE(ServerProcess::Answers(server.Port())) << "SIGHUP must not end the process";
}

TEST(ServerProcess, DatabaseIsVersionedAndWriteAhead) {
    LiveServer server;
    server.SignIn(LiveServer::FreshPhone());
    auto version = server.Query("SELECT version FROM schema_version");
    ASSERT_EQ(version.size(), 1u) << "one row";
    EXPECT_EQ(version[0][0], std::to_string(server::CurrentSchemaVersion()));
    if (LiveServer::OnPostgres()) return;  // the rest is the SQLite file's own layout
    auto& db = server.Database();
    auto mode = db.Prepare("PRAGMA journal_mode");
    ASSERT_TRUE(mode.Step());
    EXPECT_EQ(mode.Text(0), "wal");
    EXPECT_TRUE(db.CheckIntegrity());
}

}  // namespace
}  // namespace velunora::testing

namespace velunora::testing {
namespace {

// CPU seconds the process has used (user and system).
double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

TEST(ServerProcess, ConnectionsNeverExhaustASmallDescriptorLimit) {
    TempDir dir;
    const std::string server = (std::filesystem::path(VELUNORA_BINARY_DIR) / "bin/velunora-server").string();
    // A descriptor limit far below the configured connection cap, set in the child before the server starts.
    ServerProcess process("/bin/sh", {"-c", "ulimit -n 96 && exec \"$0\" \"$@\"", server, "--data",
                                      (dir / "data").string(), "--max-connections", "1000"});
    std::vector<std::unique_ptr<RawHttpClient>> flood;
    for (int i = 0; i < 120; ++i)
        flood.push_back(std::make_unique<RawHttpClient>(process.Port()));
    // The last connections were over the cap: answered 503 at once. The server accepts in order, so the
    // last one's answer also shows it has handled the whole flood.
    auto refused = flood.back()->Read(false, std::chrono::seconds(60));
    EXPECT_EQ(refused.Status, 503u);

    // Full, with nothing left to do, the server must sit still: a loop that spins while it is full takes
    // most of a core over the window, even on a busy machine, where a quiet server takes next to nothing.
    const double window = 2.0;
    double before = CpuSeconds(process.Process().Pid());
    std::this_thread::sleep_for(std::chrono::duration<double>(window));
    double used = CpuSeconds(process.Process().Pid()) - before;
    EXPECT_LT(used, window / 4) << "the server spins while it is full";

    flood.clear();
    bool served = false;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !served && std::chrono::steady_clock::now() < until;) {
        try {
            RawHttpClient client(process.Port());
            served = client.Get("/models/manifest").Status == 200;
        } catch (const std::runtime_error&) {
        }
        if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::string log = process.Process().Output();
    EXPECT_TRUE(served) << log.substr(0, 3000);
    auto count = [&](std::string_view what) {
        std::size_t n = 0;
        for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("accept failed"), 0u) << log.substr(0, 3000);
    // One line an episode, not one a refused connection (56 here). A connection that ends during the flood
    // (the start-up probe's, on a busy machine) lets one more in and begins a second episode.
    const std::size_t episodes = count("refusing more");
    EXPECT_GE(episodes, 1u) << log.substr(0, 3000);
    EXPECT_LE(episodes, 3u) << "one line for each episode\n" << log.substr(0, 3000);
    EXPECT_NE(log.find("at most 64 connections"), std::string::npos) << log.substr(0, 3000);
}

}  // namespace
}  // namespace velunora::testing
