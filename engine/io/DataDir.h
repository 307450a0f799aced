// The app's persistent data folder: settings.db, models/, characters/, secure/ and the speech test files
// live under it. Set once at start-up from --data-dir; otherwise $XDG_DATA_HOME/velunora, or
// ~/.local/share/velunora when XDG_DATA_HOME is unset or not absolute. Created on first use.
#pragma once

#include <filesystem>

namespace engine {

class DataDir {
  public:
    // Uses dir from now on (made absolute). Call before anything asks for Path(); main thread.
    static void Set(const std::filesystem::path& dir);
    // The data folder, created (mode 0700) the first time it is asked for. Throws IoError when it cannot
    // be created.
    static std::filesystem::path Path();
    // Where the folder is when --data-dir is not given.
    static std::filesystem::path Default();

    // The recording that the recogniser hears instead of the microphone while this file is in the data
    // folder (tests and scripted runs put it there).
    static constexpr const char* TestRecordingName = "test_input.wav";
};

}  // namespace engine
