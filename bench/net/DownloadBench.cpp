// A 200 MB loopback download served by the server's HTTP core from a temporary file: engine::HttpRequest
// writing to a file through its FileReceiveHandler against the curl command-line tool fetching the same
// URL to a file. Prints the best of several runs of each and the ratio of their throughputs, then the
// engine's figure when it is polled at 60 frames per second, as in the app, instead of the headless loop,
// and the whole verified download the speech packs and characters use (the transfer, then the SHA-256 of
// the part on a worker while the frames go on).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/RandomFile.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Time.h"
#include "engine/io/Sha256.h"
#include "engine/net/FileReceiveHandler.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/PartFileDownload.h"
#include "server/http/HttpServer.h"
#include "server/http/StaticFiles.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
namespace http = velunora::server::http;

constexpr std::size_t FileBytes = 200u * 1000u * 1000u;
constexpr int Runs = 3;

bool SameContent(const fs::path& a, const fs::path& b) {
    if (fs::file_size(a) != fs::file_size(b)) return false;
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::vector<char> bx(1 << 20), by(1 << 20);
    while (x && y) {
        x.read(bx.data(), static_cast<std::streamsize>(bx.size()));
        y.read(by.data(), static_cast<std::streamsize>(by.size()));
        if (x.gcount() != y.gcount() || !std::equal(bx.begin(), bx.begin() + x.gcount(), by.begin()))
            return false;
    }
    return true;
}

struct Run {
    double seconds = 0;
    long frames = 0;
    double longestFrame = 0;  // seconds, fixed frame rate only
    bool ok = false;
};

// Runs frames until done() at a fixed frame rate, noting their number and the longest.
void FixedFrames(const std::function<bool()>& done, double frameSeconds, Run& run) {
    auto next = Clock::now();
    while (!done()) {
        auto frameStart = Clock::now();
        engine::Scheduler::Main().RunFrame();
        run.longestFrame =
            std::max(run.longestFrame, std::chrono::duration<double>(Clock::now() - frameStart).count());
        ++run.frames;
        next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frameSeconds));
        std::this_thread::sleep_until(next);
    }
}

// frameSeconds 0: the headless loop (RunUntil, which naps 1 ms between frames); otherwise a fixed frame rate.
Run Engine(const std::string& url, const fs::path& out, double frameSeconds) {
    // A fresh file as in the app; truncating a big one makes some file systems flush it on close.
    fs::remove(out);
    auto start = Clock::now();
    engine::HttpRequest request("GET", url);
    request.SetReceiveHandler(
        std::make_shared<engine::FileReceiveHandler>(out, engine::FileReceiveHandler::Mode::Create));
    request.Send();
    Run run;
    if (frameSeconds == 0) {
        engine::Scheduler::Main().RunUntil([&] { return request.IsDone(); });
    } else {
        FixedFrames([&] { return request.IsDone(); }, frameSeconds, run);
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.ok = request.Succeeded() && request.BytesReceived() == static_cast<std::int64_t>(FileBytes);
    if (!run.ok)
        std::fprintf(stderr, "engine download failed: %d %s\n", request.StatusCode(),
                     request.ErrorText().c_str());
    return run;
}

// The download into a fresh part, verified against sha256 and then deleted, at a fixed frame rate.
Run Verified(const std::string& url, const fs::path& part, const std::string& sha256, double frameSeconds) {
    fs::remove(part);
    auto start = Clock::now();
    engine::Task<void> task = engine::DownloadVerified({.Request = engine::HttpRequest("GET", url),
                                                        .Part = part,
                                                        .Bytes = static_cast<std::int64_t>(FileBytes),
                                                        .Sha256 = sha256,
                                                        .Install = [](const fs::path& p) { fs::remove(p); }},
                                                       {}, {});
    Run run;
    FixedFrames([&] { return task.IsDone(); }, frameSeconds, run);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    try {
        task.Result();
        run.ok = true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "verified download failed: %s\n", e.what());
    }
    return run;
}

Run Curl(const std::string& url, const fs::path& out) {
    std::string command = "curl -s -f -o '" + out.string() + "' '" + url + "'";
    fs::remove(out);
    auto start = Clock::now();
    int status = std::system(command.c_str());
    Run run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.ok = status == 0 && fs::file_size(out) == FileBytes;
    if (!run.ok) std::fprintf(stderr, "curl failed with status %d\n", status);
    return run;
}

template <typename Fn>
Run Best(Fn fn) {
    Run best;
    best.seconds = 1e30;
    for (int i = 0; i < Runs; ++i) {
        Run run = fn();
        if (!run.ok) return run;
        if (run.seconds < best.seconds) best = run;
    }
    return best;
}

}  // namespace

int main() {
    fs::path dir = fs::temp_directory_path() / ("velunora-net-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path source = dir / "pack.zip";
    const fs::path oursOut = dir / "ours.part";
    const fs::path curlOut = dir / "curl.part";
    velunora::bench::WriteRandomFile(source, FileBytes, 7);

    http::Router router;
    router.Get("/pack.zip", [&](const http::Request& r) { return http::StaticFiles::ServeFile(r, source); });
    http::ServerOptions options;
    options.IoThreads = 2;
    http::HttpServer server(std::move(router), options);
    server.Start();
    const std::string url = server.BaseUrl() + "/pack.zip";

    Curl(url, curlOut);  // warm the page cache and the server
    Run ours = Best([&] { return Engine(url, oursOut, 0); });
    Run theirs = Best([&] { return Curl(url, curlOut); });
    Run framed = Engine(url, oursOut, 1.0 / 60.0);
    bool same = ours.ok && theirs.ok && framed.ok && SameContent(source, oursOut);
    Run verified = Verified(url, oursOut, engine::Sha256::HexOfFile(source), 1.0 / 60.0);

    server.Shutdown();
    server.Wait();
    fs::remove_all(dir);
    if (!ours.ok || !theirs.ok || !framed.ok || !verified.ok) return 1;

    const double mb = FileBytes / 1e6;
    std::printf("Loopback download of %.0f MB to a file, best of %d runs\n", mb, Runs);
    std::printf("  engine::HttpRequest (headless loop) %7.3f s  %8.1f MB/s\n", ours.seconds,
                mb / ours.seconds);
    std::printf("  curl command-line tool              %7.3f s  %8.1f MB/s\n", theirs.seconds,
                mb / theirs.seconds);
    std::printf("  throughput ratio engine / curl = %.3f (above 1: faster than curl)\n",
                theirs.seconds / ours.seconds);
    std::printf(
        "  engine::HttpRequest at 60 frames/s  %7.3f s  %8.1f MB/s  %ld frames, longest %.1f ms (one run)\n",
        framed.seconds, mb / framed.seconds, framed.frames, framed.longestFrame * 1000);
    std::printf(
        "  verified download at 60 frames/s   %7.3f s  %8.1f MB/s  %ld frames, longest %.1f ms (one run,\n"
        "    transfer and SHA-256 on a worker)\n",
        verified.seconds, mb / verified.seconds, verified.frames, verified.longestFrame * 1000);
    if (!same) {
        std::fprintf(stderr, "the downloaded file differs from the served one\n");
        return 1;
    }
    std::printf("  downloaded file identical to the served one\n");
    return 0;
}
