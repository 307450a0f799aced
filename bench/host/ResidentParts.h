// A process's resident memory split by what holds it, from /proc/PID/smaps: the heap and anonymous
// mappings (our objects, the driver's, thread stacks), the program's own file, the GL driver's libraries
// (Mesa and the LLVM it compiles shaders with, and what they pull in) and every other library.
#pragma once

#include <sys/types.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace velunora::bench {

struct ResidentParts {
    double heap = 0, program = 0, driver = 0, libraries = 0;  // MiB
    std::map<std::string, double> byLibrary;                  // MiB per library file (not the driver's)
    double Total() const { return heap + program + driver + libraries; }
};

inline bool IsDriverLibrary(const std::string& name) {
    static const std::array<const char*, 14> parts = {
        "libLLVM", "_dri.so", "libgallium", "libglapi", "libGLdispatch", "libEGL", "libGLES",
        "libgbm",  "libz3",   "libdrm",     "libxml2",  "libicu",        "libelf", "libsensors"};
    for (const char* part : parts)
        if (name.find(part) != std::string::npos) return true;
    return false;
}

inline ResidentParts ReadResidentParts(pid_t pid) {
    ResidentParts parts;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    std::string exe;
    {
        std::error_code ec;
        exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
    }
    std::string line, mapping;
    while (std::getline(in, line)) {
        if (line.rfind("Rss:", 0) == 0) {
            double kib = 0;
            std::istringstream(line.substr(4)) >> kib;
            const double mib = kib / 1024.0;
            const std::string file = mapping.substr(mapping.rfind('/') + 1);
            if (mapping.empty() || mapping[0] == '[') {
                parts.heap += mib;  // [heap], anonymous, [stack]; [vdso] and the like are a page or two
            } else if (mapping == exe) {
                parts.program += mib;
            } else if (IsDriverLibrary(file)) {
                parts.driver += mib;
            } else {
                parts.libraries += mib;
                parts.byLibrary[file] += mib;
            }
            continue;
        }
        // A mapping's first line: address range, permissions, offset, device, inode, then the path.
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode;
        if (fields >> range >> perms >> offset >> device >> inode && range.find('-') != std::string::npos &&
            perms.size() == 4) {
            mapping.clear();
            std::getline(fields >> std::ws, mapping);
        }
    }
    return parts;
}

}  // namespace velunora::bench
