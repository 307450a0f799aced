// velunora-tool unzip ARCHIVE DEST: unpacks a zip archive with the app's safe extraction rules.
#include <cstdio>

#include "engine/io/Zip.h"
#include "tools/velunora-tool/Command.h"

namespace {

int Run(const std::vector<std::string>& args) {
    if (args.size() != 2) throw tool::UsageError("expected an archive and a destination folder");
    std::size_t files = engine::SafeUnzip(args[0], args[1]);
    std::printf("extracted %zu file%s into %s\n", files, files == 1 ? "" : "s", args[1].c_str());
    return 0;
}

const tool::Registration registration{
    "unzip", "ARCHIVE DEST", "extract a zip archive into DEST; entries that would land outside DEST fail",
    Run};

}  // namespace
