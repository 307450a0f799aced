// velunora-tool sha256 FILE...: prints each file's SHA-256 in sha256sum's format.
#include <cstdio>

#include "engine/io/Sha256.h"
#include "tools/velunora-tool/Command.h"

namespace {

int Run(const std::vector<std::string>& args) {
    if (args.empty()) throw tool::UsageError("no file given");
    int status = 0;
    // Like sha256sum: a file that cannot be read is reported and the others are still hashed.
    for (const std::string& file : args) {
        try {
            std::printf("%s  %s\n", engine::Sha256::HexOfFile(file).c_str(), file.c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "velunora-tool sha256: %s\n", e.what());
            status = 1;
        }
    }
    return status;
}

const tool::Registration registration{"sha256", "FILE...", "print the SHA-256 of each file (like sha256sum)",
                                      Run};

}  // namespace
