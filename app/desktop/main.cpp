// velunora: the app on the desktop host, in a portrait window or headless.
//
//   velunora [--data-dir DIR] [--resources DIR] [--sms-spool DIR] [--server URL] [--theme NAME]
//            [--offscreen] [--size WxH] [--safe-area TOP,BOTTOM] [--ui-script FILE] [velunora://LINK]
//
// A link given while another instance runs is handed to that one, and this one exits.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/TutorApp.h"
#include "engine/host/HostOptions.h"
#include "engine/host/SdlHost.h"
#include "engine/io/DataDir.h"
#include "engine/io/Resources.h"
#include "speech/Plugin.h"

namespace {

// Goes to stdout for --help and to stderr after a bad argument. ParseAppFlags knows only the first
// five flags listed here, so the others have to be taken by engine::HostOptions::Parse before it
// runs.
const char* kUsage =
    "usage: velunora [flags] [velunora://LINK]\n"
    "  --data-dir DIR          the app's data (default $XDG_DATA_HOME/velunora)\n"
    "  --resources DIR         the resource folder (default resources/ beside the binary)\n"
    "  --sms-spool DIR         where the development server drops each SMS\n"
    "                          (default DATA-DIR/server/sms-spool, as scripts/run lays it out)\n"
    "  --server URL            use this backend from now on, as the login screen's field does\n"
    "  --theme NAME            start in this theme from now on: dark, light or kids\n"
    "  --offscreen             no window (SDL's offscreen driver)\n"
    "  --size WxH              screen size in pixels (default 405x900)\n"
    "  --safe-area TOP,BOTTOM  pixels covered by a notch and a gesture bar\n"
    "  --ui-script FILE        run automation steps, one a line:\n"
    "                            frames N                 let N frames pass\n"
    "                            wait PATH [SECONDS]      until the node shows (default 10 s)\n"
    "                            tap PATH                 press and release at its centre\n"
    "                            type TEXT                text for the focused field\n"
    "                            key NAME                 Return, Escape, Backspace or Tab to it\n"
    "                            drag PATH DX DY          drag by DX, DY canvas units (y up)\n"
    "                            link URL                 hand a deep link to the running app\n"
    "                            wait-text TEXT [SECONDS] until a shown label reads TEXT (quote\n"
    "                                                     a TEXT with blanks: \"a b\")\n"
    "                            recording FILE           the WAV the recogniser hears from now\n"
    "                                                     on instead of the microphone (FILE is\n"
    "                                                     taken from the script's folder)\n"
    "                            include FILE             the steps of another script (from\n"
    "                                                     this script's folder)\n"
    "                            screenshot FILE, dump FILE, quit\n"
    "                          PATH is node names joined by /; PATH[N] is the Nth match (from 1)\n"
    "  --help                  print this text\n";

// An empty field means the flag was not given. ParseAppFlags refuses empty values, so the two
// cases cannot be confused.
struct AppFlags {
    std::filesystem::path dataDir, resources, smsSpool;
    std::string server, theme;
};

// Turns the arguments left over by the host's parser into AppFlags. A flag given twice keeps its
// last value. A bad argument throws std::invalid_argument, which main answers with the usage text
// and exit code 2.
AppFlags ParseAppFlags(const std::vector<std::string>& args) {
    AppFlags flags;
    for (std::size_t i = 0; i < args.size(); ++i) {
        auto value = [&]() -> std::string {
            // The check comes before i moves, so the message still names the flag and not its
            // value.
            if (i + 1 >= args.size() || args[i + 1].empty())
                throw std::invalid_argument(args[i] + " needs a value");
            // Stepping i here makes the loop skip the value. With {"--theme", "dark"}, i goes from
            // 0 to 1 here and the loop then ends at 2.
            return args[++i];
        };
        if (args[i] == "--data-dir") {
            flags.dataDir = value();
        } else if (args[i] == "--resources") {
            flags.resources = value();
        } else if (args[i] == "--sms-spool") {
            flags.smsSpool = value();
        } else if (args[i] == "--server") {
            flags.server = value();
        } else if (args[i] == "--theme") {
            flags.theme = value();
            // Checked while parsing, so a mistyped theme ends the run before the data folder is
            // set or the host is built.
            if (flags.theme != "dark" && flags.theme != "light" && flags.theme != "kids")
                throw std::invalid_argument("--theme takes dark, light or kids");
        } else {
            throw std::invalid_argument("unknown argument " + args[i]);
        }
    }
    return flags;
}

int Run(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Help is looked for before any parsing, so it prints and returns 0 even when other arguments
    // are wrong.
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    // The command line is parsed in two passes: the host's parser goes first, and whatever it puts
    // in rest must be known to ParseAppFlags or the run stops.
    std::vector<std::string> rest;
    engine::HostOptions hostOptions = engine::HostOptions::Parse(args, &rest);
    const AppFlags flags = ParseAppFlags(rest);

    // Has to come before the spool folder is chosen, because the default spool path is built from
    // DataDir::Path().
    if (!flags.dataDir.empty()) engine::DataDir::Set(flags.dataDir);
    if (!flags.resources.empty()) engine::Resources::SetRoot(flags.resources);
    // With --data-dir /tmp/a and no --sms-spool, the folder becomes /tmp/a/server/sms-spool.
    tutor::PluginSmsConsent::SetSpoolFolder(
        !flags.smsSpool.empty() ? flags.smsSpool : engine::DataDir::Path() / "server" / "sms-spool");

    // The options are moved from here, so hostOptions must not be read below. The host is declared
    // before the app that refers to it, and is therefore destroyed after it.
    engine::SdlHost host(std::move(hostOptions));
    tutor::TutorApp::Options options;
    // Server and theme are passed on even when empty, which stands for a flag that was not given.
    options.Server = flags.server;
    options.Theme = flags.theme;
    tutor::TutorApp app(host, options);
    return host.Run(app);
}

}  // namespace

// The invalid_argument handler must stay first, since std::exception is its base and would
// otherwise take those errors too. Any invalid_argument that escapes Run, even from the running
// app, prints the usage and returns 2, while other standard exceptions print only their message
// and return 1.
int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "velunora: %s\n%s", e.what(), kUsage);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velunora: %s\n", e.what());
        return 1;
    }
}
