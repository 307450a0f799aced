// Automation scripts for the desktop host (--ui-script FILE): one step per line, run frame by frame.
//
//   frames N                 let N frames pass
//   wait PATH [SECONDS]      until the node is active in the hierarchy (default 10 s, real time)
//   tap PATH                 press and release at the node's centre (waits for it first)
//   type TEXT                the rest of the line as committed text for the focused field
//   key NAME                 an editing key for the focused field: Return, Escape, Backspace or Tab
//   drag PATH DX DY          press at the node's centre, move by DX, DY canvas units (y up), release
//   link URL                 a deep link handed to the running app, as the platform hands one over
//   wait-text TEXT [SECONDS] until an active label reads exactly TEXT (in logical order, as typed);
//                            a TEXT with blanks goes in double quotes: wait-text "Step 1 of 3" 5
//   recording FILE           the WAV the recogniser hears from now on instead of the microphone: FILE
//                            (relative to the script's folder) copied to the data folder's test
//                            recording
//   include FILE             the steps of another script (relative to this script's folder), as if
//                            they were written here
//   screenshot FILE          PNG of the screen
//   dump FILE                the UI tree as JSON
//   quit                     end the app with exit code 0
//
// Blank lines and lines starting with # are skipped. A PATH is a chain of node names separated by "/",
// matched against the end of a node's own chain of names; PATH[N] (N from 1) is the Nth such node in
// depth-first tree order, for controls that share a name ("Intro/Button[2]").
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/EventHandlers.h"

namespace engine {

enum class UiStepKind : std::uint8_t {
    Frames = 0,
    Wait = 1,
    Tap = 2,
    Type = 3,
    Drag = 4,
    Screenshot = 5,
    Dump = 6,
    Quit = 7,
    Key = 8,
    Link = 9,
    WaitText = 10,
    Recording = 11,
    Include = 12,  // only in a parsed text: Load puts the included steps in its place
};

struct UiStep {
    UiStepKind kind = UiStepKind::Frames;
    int line = 0;          // 1-based, for messages
    std::string file;      // the included script the step comes from, for messages; empty for the main one
    std::string argument;  // PATH (without its [N]), TEXT, URL or FILE
    int index = 0;         // N of PATH[N], 1-based; 0 for a plain PATH (its first match)
    Key key = Key::Enter;
    int frames = 0;
    double seconds = 0;  // wait limit
    float dx = 0, dy = 0;
};

class UiScript {
  public:
    static constexpr double DefaultWaitSeconds = 10;
    // Deeper than this, an include is taken for a script that includes itself.
    static constexpr int MaxIncludeDepth = 8;

    // Throws std::invalid_argument("ui-script: [SOURCE: ]line N: ...") for an unknown step or a bad
    // argument; SOURCE names an included script and goes into each step's file.
    static UiScript Parse(std::string_view text, std::string_view source = {});
    // Throws FileNotFound for a missing file, otherwise as Parse. Includes are expanded, and a relative
    // recording or include FILE is taken from the folder of the script that names it (Parse leaves it
    // relative to the current folder).
    static UiScript Load(const std::filesystem::path& path);

    std::vector<UiStep> steps;

  private:
    static UiScript Load(const std::filesystem::path& path, std::string_view source, int depth);
};

}  // namespace engine
