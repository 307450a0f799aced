// SHA-256 of a 200 MB file: engine::Sha256::HexOfFile against the sha256sum command on the same file,
// both reading from a warm page cache. Prints the best of several runs and the ratio of their times.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/RandomFile.h"
#include "engine/io/Sha256.h"

namespace {

using Clock = std::chrono::steady_clock;

// 200,000,000 fits in 32-bit unsigned arithmetic, and as a decimal megabyte count it makes
// FileBytes / 1e6 exactly 200.
constexpr std::size_t FileBytes = 200u * 1000u * 1000u;
constexpr int Runs = 5;

// Returns the 64 hex digits of the digest, or an empty string if the pipe can't be opened or
// nothing is printed. The time measured around it includes starting the shell and the command.
std::string RunSha256sum(const std::string& path) {
    std::string command = "sha256sum '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    char line[256] = {};
    // The digest comes first in the output, so a long path cut off by the 256-byte buffer does no
    // harm.
    std::string hex = std::fgets(line, sizeof line, pipe) != nullptr ? std::string(line).substr(0, 64) : "";
    pclose(pipe);
    return hex;
}

// Keeps the shortest of the runs, the one least disturbed by other work on the machine; result
// holds what the last run returned.
template <typename Fn>
double BestSeconds(Fn fn, std::string& result) {
    double best = 1e30;
    for (int i = 0; i < Runs; ++i) {
        auto start = Clock::now();
        result = fn();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main() {
    std::string path =
        (std::filesystem::temp_directory_path() / ("velunora-sha-bench-" + std::to_string(getpid())))
            .string();
    velunora::bench::WriteRandomFile(path, FileBytes, 42);
    engine::Sha256::HexOfFile(path);  // warm the page cache for both contenders

    std::string ours, theirs;
    double oursSeconds = BestSeconds([&] { return engine::Sha256::HexOfFile(path); }, ours);
    double theirsSeconds = BestSeconds([&] { return RunSha256sum(path); }, theirs);
    std::filesystem::remove(path);

    double mb = FileBytes / 1e6;
    std::printf("SHA-256 of %.0f MB, best of %d runs (warm cache)\n", mb, Runs);
    std::printf("  engine::Sha256::HexOfFile  %7.3f s  %8.1f MB/s\n", oursSeconds, mb / oursSeconds);
    std::printf("  sha256sum                  %7.3f s  %8.1f MB/s\n", theirsSeconds, mb / theirsSeconds);
    std::printf("  time ratio engine / sha256sum = %.3f (below 1: faster than sha256sum)\n",
                oursSeconds / theirsSeconds);
    // A failed sha256sum leaves theirs empty, so it ends here too, with exit code 1 after the
    // timings are printed.
    if (ours != theirs) {
        std::fprintf(stderr, "digests differ: %s vs %s\n", ours.c_str(), theirs.c_str());
        return 1;
    }
    std::printf("  digests agree: %s\n", ours.c_str());
    return 0;
}
