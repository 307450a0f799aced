// The test helpers that run other programs: exit codes, captured output, stopping, and a server process
// that never comes up.
#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/ServerProcess.h"

namespace velunora::testing {
namespace {

using namespace std::chrono_literals;

// Each test runs a real process, usually /bin/sh with a one-line script, and checks what the
// helper reports about it. A normal exit gives the script's own code, and death by a signal gives
// 128 plus the signal number, as shells do. ServerProcess reports a failed start by throwing from
// its constructor, so getting past that line is itself the failure.
TEST(ChildProcess, CapturesOutputAndExitCode) {
    ChildProcess child("/bin/sh", {"-c", "echo to-out; echo to-err >&2; exit 3"});
    EXPECT_EQ(child.WaitForExit(10s), 3);
    EXPECT_FALSE(child.IsRunning());
    EXPECT_NE(child.Output().find("to-out"), std::string::npos);
    EXPECT_NE(child.Output().find("to-err"), std::string::npos);
}

TEST(ChildProcess, StopsGentlyThenFirmly) {
    // exec replaces the shell with sleep, so SIGTERM reaches the sleeping process itself and ends
    // it: 128 + 15 = 143.
    ChildProcess polite("/bin/sh", {"-c", "exec sleep 30"});
    EXPECT_TRUE(polite.IsRunning());
    EXPECT_EQ(polite.Stop(5s), 128 + SIGTERM);

    // This shell ignores SIGTERM, so Stop has to escalate once its 200 ms are over: 128 + 9 = 137.
    ChildProcess stubborn("/bin/sh", {"-c", "trap '' TERM; while true; do sleep 0.05; done"});
    std::this_thread::sleep_for(100ms);  // let the shell install its trap
    EXPECT_EQ(stubborn.Stop(200ms), 128 + SIGKILL);
}

TEST(ChildProcess, AMissingProgramFailsToStart) {
    EXPECT_THROW(ChildProcess("/nonexistent/velunora-server", {}), std::runtime_error);
}

TEST(ServerProcess, ExplainsAServerThatNeverAnswers) {
    try {
        // With sh -c, the word after the script becomes $0, so further arguments would be
        // positional parameters that the script ignores.
        ServerProcess server("/bin/sh", {"-c", "echo starting up; exit 4", "sh"});
        ADD_FAILURE() << "a process that exits counted as a server";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("exited before answering"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("starting up"), std::string::npos) << e.what();
    }
    ServerProcess::Options quick;
    // Far shorter than the 30 s sleep, so the process is still alive at the deadline and the
    // message must differ from the one for an early exit.
    quick.StartTimeout = 300ms;
    try {
        ServerProcess server("/bin/sh", {"-c", "exec sleep 30", "sh"}, quick);
        ADD_FAILURE() << "a silent process counted as a server";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("did not answer"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace velunora::testing
