#include "engine/host/UiScript.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "engine/core/Errors.h"
#include "engine/io/Files.h"
#include "engine/io/StringUtil.h"

namespace engine {

namespace {

std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> words;
    while (!(s = engine::Trim(s)).empty()) {
        std::size_t end = s.find_first_of(" \t");
        words.push_back(s.substr(0, end));
        s = end == std::string_view::npos ? std::string_view{} : s.substr(end);
    }
    return words;
}

template <typename T>
bool Number(std::string_view text, T& out) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

UiScript UiScript::Parse(std::string_view text) {
    UiScript script;
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        std::size_t end = text.find('\n');
        std::string_view line = engine::Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        auto fail = [&](const std::string& why) {
            return std::invalid_argument("ui-script: line " + std::to_string(lineNumber) + ": " + why);
        };
        std::vector<std::string_view> words = Words(line);
        std::string_view verb = words[0];
        UiStep step;
        step.line = lineNumber;
        auto expect = [&](std::size_t least, std::size_t most, const char* usage) {
            if (words.size() < least || words.size() > most) throw fail(std::string("usage: ") + usage);
        };
        if (verb == "frames") {
            expect(2, 2, "frames N");
            step.kind = UiStepKind::Frames;
            if (!Number(words[1], step.frames) || step.frames < 0) throw fail("frames wants a whole number");
        } else if (verb == "wait") {
            expect(2, 3, "wait PATH [SECONDS]");
            step.kind = UiStepKind::Wait;
            step.argument = words[1];
            step.seconds = DefaultWaitSeconds;
            if (words.size() == 3 &&
                (!Number(words[2], step.seconds) || !(step.seconds >= 0) || !std::isfinite(step.seconds))) {
                throw fail("wait wants SECONDS as a number of seconds");
            }
        } else if (verb == "tap") {
            expect(2, 2, "tap PATH");
            step.kind = UiStepKind::Tap;
            step.argument = words[1];
            step.seconds = DefaultWaitSeconds;
        } else if (verb == "type") {
            step.kind = UiStepKind::Type;
            step.argument = engine::Trim(line.substr(verb.size()));
            if (step.argument.empty()) throw fail("usage: type TEXT");
        } else if (verb == "drag") {
            expect(4, 4, "drag PATH DX DY");
            step.kind = UiStepKind::Drag;
            step.argument = words[1];
            step.seconds = DefaultWaitSeconds;
            if (!Number(words[2], step.dx) || !Number(words[3], step.dy) || !std::isfinite(step.dx) ||
                !std::isfinite(step.dy)) {
                throw fail("drag wants DX and DY as numbers");
            }
        } else if (verb == "screenshot" || verb == "dump") {
            step.kind = verb == "dump" ? UiStepKind::Dump : UiStepKind::Screenshot;
            step.argument = engine::Trim(line.substr(verb.size()));
            if (step.argument.empty()) throw fail("usage: " + std::string(verb) + " FILE");
        } else if (verb == "quit") {
            expect(1, 1, "quit");
            step.kind = UiStepKind::Quit;
        } else {
            throw fail("unknown step \"" + std::string(verb) + "\"");
        }
        script.steps.push_back(std::move(step));
    }
    return script;
}

UiScript UiScript::Load(const std::filesystem::path& path) {
    if (!Files::Exists(path)) throw FileNotFound("ui-script: no such file " + path.string());
    return Parse(Files::ReadText(path));
}

}  // namespace engine
