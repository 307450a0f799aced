// The desktop app as a learner meets it, measured from outside the process (velunora --offscreen, a
// fresh data dir each time, a real velunora-server):
//   - start: from starting the process to the first frame that shows the login screen (a ui-script
//     writes a file in the frame after the one in which the login screen first drew; the figure
//     includes that frame's pacing of at most 1/60 s);
//   - memory: resident set size (VmRSS) and its peak (VmHWM) right after signing in with the
//     development code, on the onboarding screen.
// Prints the figures; asserts nothing. Run it on a release build:
//
//   build/release/bench/app_start [--runs 7] [--app PATH] [--server PATH]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/ProcessStats.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using velunora::bench::StatusMiB;
using velunora::bench::WaitForFile;
using velunora::testing::ChildProcess;
using velunora::testing::ServerProcess;
using velunora::testing::TempDir;

struct Settings {
    int runs = 7;
    fs::path app = fs::path(VELUNORA_BINARY_DIR) / "bin" / "velunora";
    fs::path server = fs::path(VELUNORA_BINARY_DIR) / "bin" / "velunora-server";
};

Settings Parse(int argc, char** argv) {
    Settings s;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--runs") {
            s.runs = std::max(1, std::atoi(argv[i + 1]));
        } else if (flag == "--app") {
            s.app = argv[i + 1];
        } else if (flag == "--server") {
            s.server = argv[i + 1];
        } else {
            std::fprintf(stderr, "unknown flag %s\n", flag.c_str());
            std::exit(2);
        }
    }
    return s;
}

void Write(const fs::path& file, const std::string& text) {
    std::ofstream(file) << text;
}

struct Stats {
    double min, median, max;
};
Stats Summarise(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

}  // namespace

int main(int argc, char** argv) {
    const Settings s = Parse(argc, argv);
    TempDir dir;
    ServerProcess server(s.server, {"--dev", "--data", (dir / "server").string(), "--sms-spool",
                                    (dir / "sms").string(), "--reply-delay-ms", "0"});
    std::printf("app: %s\n", s.app.c_str());

    std::vector<double> startMs, rssMiB, peakMiB;
    for (int run = 0; run < s.runs; ++run) {
        const fs::path runDir = dir / ("run" + std::to_string(run));
        fs::create_directories(runDir);
        const fs::path ready = runDir / "login.json", signedIn = runDir / "signed-in.json";
        // Each run signs a new number in: the server lets one number ask for a code once a minute.
        const std::string phone = "0912" + std::to_string(3000000 + run);
        Write(runDir / "script.ui",
              "wait Login/PhoneStep/Button 60\n"
              "dump " +
                  ready.string() +
                  "\n"
                  "tap Login/PhoneStep/Phone\n"
                  "type " +
                  phone +
                  "\n"
                  "tap Login/PhoneStep/Button\n"
                  "wait Login/CodeStep/Code\n"
                  "frames 2\n"
                  "tap Login/CodeStep/Button\n"
                  "wait Onboarding/Options/Option 30\n"
                  "frames 10\n"
                  "dump " +
                  signedIn.string() +
                  "\n"
                  "frames 100000\n");
        const Clock::time_point start = Clock::now();
        ChildProcess app(
            s.app, {"--offscreen", "--data-dir", (runDir / "data").string(), "--server", server.Url(),
                    "--sms-spool", (dir / "sms").string(), "--ui-script", (runDir / "script.ui").string()});
        const double toLogin = WaitForFile(app, ready, start);
        const double toSignedIn = toLogin < 0 ? -1 : WaitForFile(app, signedIn, start);
        if (toLogin < 0 || toSignedIn < 0) {
            std::fprintf(stderr, "run %d: the app did not get there:\n%s\n", run, app.Output().c_str());
            return 1;
        }
        const double rss = StatusMiB(app.Pid(), "VmRSS"), peak = StatusMiB(app.Pid(), "VmHWM");
        app.Stop(std::chrono::seconds(5));
        startMs.push_back(toLogin * 1000);
        rssMiB.push_back(rss);
        peakMiB.push_back(peak);
        std::printf(
            "run %d: login frame after %.1f ms; signed in after %.0f ms, RSS %.1f MiB (peak %.1f MiB)\n", run,
            toLogin * 1000, toSignedIn * 1000, rss, peak);
    }
    const Stats a = Summarise(startMs), b = Summarise(rssMiB), c = Summarise(peakMiB);
    std::printf("start to the login screen's first frame: median %.1f ms (min %.1f, max %.1f) over %d runs\n",
                a.median, a.min, a.max, s.runs);
    std::printf("resident memory after sign-in: median %.1f MiB (min %.1f, max %.1f); peak median %.1f MiB\n",
                b.median, b.min, b.max, c.median);
    return 0;
}
