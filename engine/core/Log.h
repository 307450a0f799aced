// The process log: two levels, one replaceable sink. Any thread may log; lines are never interleaved.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel : int { Info = 0, Warning = 1 };

class Log {
  public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void Info(std::string_view message);
    static void Warning(std::string_view message);

    // Replaces where lines go (stderr by default); returns the previous sink. An empty sink restores stderr.
    static Sink SetSink(Sink sink);
};

// Captures every line while it lives and restores the previous sink afterwards (for tests).
class LogCapture {
  public:
    struct Line {
        LogLevel level;
        std::string text;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> Lines() const;
    // True when some captured line of that level contains the fragment.
    bool Contains(std::string_view fragment, LogLevel level = LogLevel::Warning) const;

  private:
    struct State;
    std::shared_ptr<State> state;
    Log::Sink previous;
};

}  // namespace engine
