/*
 * Each line goes to the current sink, or to stderr while none is set. One mutex covers both the
 * sink call and its replacement, so once SetSink returns the old sink is no longer running. A sink
 * must not log or call SetSink itself, because the mutex is not recursive. LogCapture builds on
 * SetSink, swapping in a sink that stores lines.
 */
#include "engine/core/Log.h"

#include <cstdio>
#include <mutex>

namespace engine {
namespace {

std::mutex& LogMutex() {
    static std::mutex m;
    return m;
}

Log::Sink& CurrentSink() {
    static Log::Sink sink;
    return sink;
}

void WriteStderr(LogLevel level, std::string_view message) {
    // The explicit length is needed because a string_view need not end in a null character.
    std::fprintf(stderr, "%s%.*s\n", level == LogLevel::Warning ? "warning: " : "",
                 static_cast<int>(message.size()), message.data());
}

void Write(LogLevel level, std::string_view message) {
    std::lock_guard lock(LogMutex());
    if (auto& sink = CurrentSink()) {
        sink(level, message);
    } else {
        WriteStderr(level, message);
    }
}

}  // namespace

void Log::Info(std::string_view message) {
    Write(LogLevel::Info, message);
}
void Log::Warning(std::string_view message) {
    Write(LogLevel::Warning, message);
}

Log::Sink Log::SetSink(Sink sink) {
    std::lock_guard lock(LogMutex());
    std::swap(CurrentSink(), sink);
    return sink;
}

struct LogCapture::State {
    mutable std::mutex mutex;
    std::vector<Line> lines;
};

LogCapture::LogCapture() : state(std::make_shared<State>()) {
    // The sink shares ownership of the state, not of the LogCapture.
    previous = Log::SetSink([s = state](LogLevel level, std::string_view text) {
        std::lock_guard lock(s->mutex);
        s->lines.push_back({level, std::string(text)});
    });
}

LogCapture::~LogCapture() {
    // Nested captures must end in reverse order, or an older sink replaces one still in use.
    Log::SetSink(std::move(previous));
}

std::vector<LogCapture::Line> LogCapture::Lines() const {
    std::lock_guard lock(state->mutex);
    return state->lines;
}

bool LogCapture::Contains(std::string_view fragment, LogLevel level) const {
    std::lock_guard lock(state->mutex);
    for (const auto& line : state->lines) {
        if (line.level == level && line.text.find(fragment) != std::string::npos) return true;
    }
    return false;
}

}  // namespace engine
