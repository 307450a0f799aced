// The app at rest, measured from outside the processes beside the trivial SDL + GL ES program
// (trivial_gl, which clears and swaps 60 times a second) run at the same time, all offscreen on llvmpipe,
// and beside the same program drawing one textured quad through a shader every frame (what the driver
// costs as soon as anything is drawn), with and without waiting for the frame before as the app does:
//   - CPU per idle frame (user + system, every thread) over 600 frames of the login screen with nothing
//     moving, of the conversation screen with the tutor idle (the placement conversation after its first
//     line; the 3-D pass draws every frame, since the idle avatar breathes and blinks), and of the stage
//     alone (velunora-tool stage with the built-in character on a scene of its own);
//   - resident memory (VmRSS) after 60, 600 and 6,000 idle frames of the login screen, and of the stage;
//   - resident memory after signing in with the development code (on the onboarding screen), and on the
//     conversation screen; at sign-in also split by what holds it (heap and anonymous memory, the
//     program's file, the GL driver's libraries, the other libraries and the largest of them) beside
//     the fenced quad program's.
// Frames are counted by a ui-script (frames N) in the app and the stage, and by the loop in trivial_gl.
// Prints the figures; asserts nothing. Run it on a release build (the 6,000 frames take 100 s):
//
//   build/release/bench/idle_frames [--app PATH] [--tool PATH] [--server PATH] [--trivial PATH]
//                                   [--character FILE]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/host/ResidentParts.h"
#include "bench/support/ProcessStats.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using velunora::bench::CpuSeconds;
using velunora::bench::StatusMiB;
using velunora::bench::WaitForFile;
using velunora::testing::ChildProcess;
using velunora::testing::ServerProcess;
using velunora::testing::TempDir;

struct Settings {
    fs::path bin = fs::path(VELUNORA_BINARY_DIR) / "bin";
    fs::path app = bin / "velunora";
    fs::path tool = bin / "velunora-tool";
    fs::path server = bin / "velunora-server";
    fs::path trivial = fs::path(VELUNORA_BINARY_DIR) / "bench" / "trivial_gl";
    fs::path character = fs::path(VELUNORA_SOURCE_DIR) / "resources" / "Characters" / "Base_Female.glb";
};

Settings Parse(int argc, char** argv) {
    Settings s;
    std::map<std::string, fs::path*> flags = {{"--app", &s.app},
                                              {"--tool", &s.tool},
                                              {"--server", &s.server},
                                              {"--trivial", &s.trivial},
                                              {"--character", &s.character}};
    for (int i = 1; i + 1 < argc; i += 2) {
        auto it = flags.find(argv[i]);
        if (it == flags.end()) {
            std::fprintf(stderr, "unknown flag %s\n", argv[i]);
            std::exit(2);
        }
        *it->second = argv[i + 1];
    }
    return s;
}

// CPU seconds and resident MiB of a process at the moment it reached a mark.
struct Sample {
    double cpu = -1, rss = -1;
    velunora::bench::ResidentParts parts;
};

// Samples child at each of its marks (files it creates in order) as soon as the file appears.
std::map<std::string, Sample> SampleMarks(ChildProcess& child, const fs::path& dir,
                                          const std::vector<std::string>& marks, double limitSeconds) {
    std::map<std::string, Sample> samples;
    const Clock::time_point start = Clock::now();
    for (const std::string& mark : marks) {
        if (WaitForFile(child, dir / mark, start, limitSeconds) < 0) {
            std::fprintf(stderr, "%s never reached %s:\n%s\n", dir.c_str(), mark.c_str(),
                         child.Output().c_str());
            std::exit(1);
        }
        samples[mark] = {CpuSeconds(child.Pid()), StatusMiB(child.Pid(), "VmRSS"),
                         velunora::bench::ReadResidentParts(child.Pid())};
    }
    return samples;
}

void Write(const fs::path& file, const std::string& text) {
    std::ofstream(file) << text;
}

double MsPerFrame(const Sample& from, const Sample& to, int frames) {
    return (to.cpu - from.cpu) * 1000.0 / frames;
}

}  // namespace

int main(int argc, char** argv) {
    const Settings s = Parse(argc, argv);
    TempDir dir;
    const fs::path appMarks = dir / "app", stageMarks = dir / "stage", trivialMarks = dir / "trivial",
                   quadMarks = dir / "quad", fencedMarks = dir / "fenced";
    for (const fs::path& d : {appMarks, stageMarks, trivialMarks, quadMarks, fencedMarks})
        fs::create_directories(d);
    ServerProcess server(s.server, {"--dev", "--data", (dir / "server").string(), "--sms-spool",
                                    (dir / "sms").string(), "--reply-delay-ms", "0"});

    auto mark = [](const fs::path& d, const std::string& name) {
        return "dump " + (d / name).string() + "\n";
    };
    Write(dir / "login.ui",
          "wait Login/PhoneStep/Button 60\nframes 30\n" + mark(appMarks, "frame-0") + "frames 60\n" +
              mark(appMarks, "frame-60") + "frames 540\n" + mark(appMarks, "frame-600") + "frames 5400\n" +
              mark(appMarks, "frame-6000") +
              "tap Login/PhoneStep/Phone\ntype 09123456789\ntap Login/PhoneStep/Button\n"
              "wait Login/CodeStep/Code 30\nframes 2\ntap Login/CodeStep/Button\n"
              "wait Onboarding/Options/Option 30\nframes 60\n" +
              mark(appMarks, "signed-in") +
              // On to the placement conversation: its first line spoken, the tutor waits.
              "tap Onboarding/Options/Option/adult\nframes 2\n"
              "tap Onboarding/Options/Option/travel\nframes 2\n"
              "tap Onboarding/Options/Option/A2\nwait Intro 30\nframes 5\ntap Intro/Button\n"
              "wait Conversation 30\nframes 900\n" +
              mark(appMarks, "conversation-0") + "frames 600\n" + mark(appMarks, "conversation-600") +
              "frames 100000\n");
    Write(dir / "stage.ui", "frames 30\n" + mark(stageMarks, "frame-0") + "frames 60\n" +
                                mark(stageMarks, "frame-60") + "frames 540\n" +
                                mark(stageMarks, "frame-600") + "frames 5400\n" +
                                mark(stageMarks, "frame-6000") + "frames 100000\n");

    // All three at once: one run, one machine state.
    ChildProcess trivial(s.trivial, {"--offscreen", "--size", "405x900", "--marks", trivialMarks.string(),
                                     "--at", "30,90,630,6030"});
    ChildProcess quad(s.trivial, {"--offscreen", "--size", "405x900", "--quad", "--marks", quadMarks.string(),
                                  "--at", "30,90,630,6030"});
    ChildProcess fenced(s.trivial, {"--offscreen", "--size", "405x900", "--quad", "--fence", "--marks",
                                    fencedMarks.string(), "--at", "30,90,630,6030"});
    ChildProcess app(s.app, {"--offscreen", "--size", "405x900", "--data-dir", (dir / "data").string(),
                             "--server", server.Url(), "--sms-spool", (dir / "sms").string(), "--ui-script",
                             (dir / "login.ui").string()});
    ChildProcess stage(s.tool,
                       {"stage", "--character", s.character.string(), "--offscreen", "--size", "405x900",
                        "--seconds", "100000", "--ui-script", (dir / "stage.ui").string()});

    // Each process is watched by its own thread: a mark must be sampled the moment it appears.
    const std::vector<std::string> trivialPoints = {"frame-30", "frame-90", "frame-630", "frame-6030"};
    std::map<std::string, Sample> stageAt, trivialAt, quadAt, fencedAt, appAt;
    std::thread stageWatch([&] {
        stageAt = SampleMarks(stage, stageMarks, {"frame-0", "frame-60", "frame-600", "frame-6000"}, 400);
        stage.Stop(std::chrono::seconds(5));
    });
    std::thread trivialWatch([&] { trivialAt = SampleMarks(trivial, trivialMarks, trivialPoints, 200); });
    std::thread quadWatch([&] { quadAt = SampleMarks(quad, quadMarks, trivialPoints, 200); });
    std::thread fencedWatch([&] { fencedAt = SampleMarks(fenced, fencedMarks, trivialPoints, 200); });
    appAt = SampleMarks(
        app, appMarks,
        {"frame-0", "frame-60", "frame-600", "frame-6000", "signed-in", "conversation-0", "conversation-600"},
        200);
    stageWatch.join();
    trivialWatch.join();
    quadWatch.join();
    fencedWatch.join();
    app.Stop(std::chrono::seconds(5));
    trivial.Stop(std::chrono::seconds(5));
    quad.Stop(std::chrono::seconds(5));
    fenced.Stop(std::chrono::seconds(5));

    auto cpu = [](std::map<std::string, Sample>& at, const char* from, const char* to) {
        return MsPerFrame(at[from], at[to], 600);
    };
    std::printf("%-34s %9s %9s %9s %9s\n", "", "ours", "trivial", "+ quad", "fenced");
    std::printf("CPU per idle frame, 600 frames (ms)\n");
    std::printf("  %-32s %9.3f %9.3f %9.3f %9.3f\n", "login screen", cpu(appAt, "frame-0", "frame-600"),
                cpu(trivialAt, "frame-30", "frame-630"), cpu(quadAt, "frame-30", "frame-630"),
                cpu(fencedAt, "frame-30", "frame-630"));
    std::printf("  %-32s %9.3f\n", "conversation screen, tutor idle",
                cpu(appAt, "conversation-0", "conversation-600"));
    std::printf("  %-32s %9.3f\n", "stage alone, character idle", cpu(stageAt, "frame-0", "frame-600"));
    const std::pair<const char*, const char*> points[] = {
        {"frame-60", "frame-90"}, {"frame-600", "frame-630"}, {"frame-6000", "frame-6030"}};
    for (auto* at : {&appAt, &stageAt}) {
        std::printf("resident memory (MiB), %s\n",
                    at == &appAt ? "login screen idle" : "stage, character idle");
        for (const auto& [ours, theirs] : points) {
            std::printf("  after %-26s %9.1f %9.1f %9.1f %9.1f\n",
                        (std::string(ours + 6) + " frames").c_str(), (*at)[ours].rss, trivialAt[theirs].rss,
                        quadAt[theirs].rss, fencedAt[theirs].rss);
        }
        std::printf("  %-32s %9.2f %9.2f %9.2f %9.2f\n", "growth from 600 to 6000 frames",
                    (*at)["frame-6000"].rss - (*at)["frame-600"].rss,
                    trivialAt["frame-6030"].rss - trivialAt["frame-630"].rss,
                    quadAt["frame-6030"].rss - quadAt["frame-630"].rss,
                    fencedAt["frame-6030"].rss - fencedAt["frame-630"].rss);
    }
    std::printf("resident memory (MiB) after sign-in\n");
    std::printf("  %-32s %9.1f %9.1f %9.1f %9.1f\n", "onboarding screen", appAt["signed-in"].rss,
                trivialAt["frame-6030"].rss, quadAt["frame-6030"].rss, fencedAt["frame-6030"].rss);
    std::printf("  %-32s %9.1f (%+.2f over 600 frames)\n", "conversation screen, tutor idle",
                appAt["conversation-600"].rss, appAt["conversation-600"].rss - appAt["conversation-0"].rss);

    const velunora::bench::ResidentParts& ours = appAt["signed-in"].parts;
    const velunora::bench::ResidentParts& theirs = fencedAt["frame-6030"].parts;
    std::printf("resident memory (MiB) after sign-in by part         ours    fenced\n");
    const std::pair<const char*, double velunora::bench::ResidentParts::*> rows[] = {
        {"heap and anonymous", &velunora::bench::ResidentParts::heap},
        {"the program's own file", &velunora::bench::ResidentParts::program},
        {"GL driver (Mesa, LLVM)", &velunora::bench::ResidentParts::driver},
        {"other libraries", &velunora::bench::ResidentParts::libraries}};
    for (const auto& [name, part] : rows)
        std::printf("  %-44s %7.1f %9.1f\n", name, ours.*part, theirs.*part);
    std::printf("  %-44s %7.1f %9.1f\n", "total", ours.Total(), theirs.Total());
    std::vector<std::pair<double, std::string>> libraries;
    for (const auto& [file, mib] : ours.byLibrary)
        libraries.emplace_back(mib - (theirs.byLibrary.count(file) ? theirs.byLibrary.at(file) : 0.0), file);
    std::sort(libraries.rbegin(), libraries.rend());
    std::printf("  largest other libraries beyond the fenced quad program's:");
    for (std::size_t i = 0; i < libraries.size() && i < 8; ++i)
        std::printf("%s %s %.1f", i == 0 ? "" : ",", libraries[i].second.c_str(), libraries[i].first);
    std::printf("\n");
    return 0;
}
