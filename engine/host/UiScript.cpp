/*
 * Turns script text into a flat list of steps. Parse goes through the text line by line, takes the
 * first word as the verb, fills one step from the rest and throws at the first bad line. Load
 * reads a file, gives it to Parse and then walks the result: an include is replaced by the steps
 * of a recursive Load, a recording gets its path resolved against the script's folder, and other
 * steps move across unchanged. What Load returns therefore holds no Include step, while Parse
 * alone can return one.
 */
#include "engine/host/UiScript.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <stdexcept>

#include "engine/core/Errors.h"
#include "engine/io/Files.h"
#include "engine/io/StringUtil.h"

namespace engine {

namespace {

// The words are views into the caller's text, not copies. Trimming at the start of each round eats
// the blanks before the next word, so a run of blanks gives no empty words.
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
    // The whole text has to be used up: "10s" stops at the s and fails, though out already holds
    // 10. Floating-point text such as "inf" or "nan" does pass, which is why callers test for
    // finite values themselves.
    return error == std::errc() && end == text.data() + text.size();
}

// "Intro/Button[2]" → path "Intro/Button", index 2. False for a malformed or zero index.
bool SplitIndex(std::string_view word, std::string& path, int& index) {
    index = 0;
    if (!word.ends_with(']')) {
        path = word;
        return true;
    }
    const std::size_t open = word.rfind('[');
    // A bare "[2]" has no path before the bracket and is refused.
    if (open == std::string_view::npos || open == 0) return false;
    // In "Button[2]" the bracket is at 6 and the size is 9, so 9 - 6 - 2 = 1 character is read
    // from position 7. "Button[]" leaves an empty text, which Number refuses.
    if (!Number(word.substr(open + 1, word.size() - open - 2), index) || index < 1) return false;
    path = word.substr(0, open);
    return true;
}

// The match is exact, including case, and key keeps its value when no name fits.
bool KeyNamed(std::string_view name, Key& key) {
    static constexpr std::pair<std::string_view, Key> names[] = {
        {"Return", Key::Enter}, {"Escape", Key::Escape}, {"Backspace", Key::Backspace}, {"Tab", Key::Tab}};
    for (const auto& [n, k] : names) {
        if (n != name) continue;
        key = k;
        return true;
    }
    return false;
}

}  // namespace

UiScript UiScript::Parse(std::string_view text, std::string_view source) {
    UiScript script;
    int lineNumber = 0;
    while (!text.empty()) {
        // Counted before blank and # lines are skipped, so messages give the line as an editor
        // shows it.
        ++lineNumber;
        std::size_t end = text.find('\n');
        std::string_view line = engine::Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        auto fail = [&](const std::string& why) {
            return std::invalid_argument("ui-script: " + (source.empty() ? "" : std::string(source) + ": ") +
                                         "line " + std::to_string(lineNumber) + ": " + why);
        };
        std::vector<std::string_view> words = Words(line);
        // The line is not empty after trimming, so there is at least one word.
        std::string_view verb = words[0];
        UiStep step;
        step.line = lineNumber;
        step.file = source;
        // The counts include the verb itself: "wait PATH [SECONDS]" is 2 to 3 words.
        auto expect = [&](std::size_t least, std::size_t most, const char* usage) {
            if (words.size() < least || words.size() > most) throw fail(std::string("usage: ") + usage);
        };
        auto pathOf = [&](std::string_view word) {
            if (!SplitIndex(word, step.argument, step.index))
                throw fail("PATH[N] wants N as a whole number from 1");
        };
        auto secondsOf = [&](std::string_view word, const char* verbName) {
            // Written as !(x >= 0) so that NaN is refused together with negative numbers. Infinity
            // has to go too, as a wait with that limit would have no deadline.
            if (!Number(word, step.seconds) || !(step.seconds >= 0) || !std::isfinite(step.seconds))
                throw fail(std::string(verbName) + " wants SECONDS as a number of seconds");
        };
        if (verb == "frames") {
            expect(2, 2, "frames N");
            step.kind = UiStepKind::Frames;
            if (!Number(words[1], step.frames) || step.frames < 0) throw fail("frames wants a whole number");
        } else if (verb == "wait") {
            expect(2, 3, "wait PATH [SECONDS]");
            step.kind = UiStepKind::Wait;
            pathOf(words[1]);
            // The default goes in first and an explicit SECONDS overwrites it.
            step.seconds = DefaultWaitSeconds;
            if (words.size() == 3) secondsOf(words[2], "wait");
        } else if (verb == "tap") {
            expect(2, 2, "tap PATH");
            step.kind = UiStepKind::Tap;
            pathOf(words[1]);
            step.seconds = DefaultWaitSeconds;
        } else if (verb == "type") {
            step.kind = UiStepKind::Type;
            // Cut from the line rather than joined from words, so blanks inside the text survive:
            // "type a  b" keeps both of them.
            step.argument = engine::Trim(line.substr(verb.size()));
            if (step.argument.empty()) throw fail("usage: type TEXT");
        } else if (verb == "drag") {
            expect(4, 4, "drag PATH DX DY");
            step.kind = UiStepKind::Drag;
            pathOf(words[1]);
            step.seconds = DefaultWaitSeconds;
            if (!Number(words[2], step.dx) || !Number(words[3], step.dy) || !std::isfinite(step.dx) ||
                !std::isfinite(step.dy)) {
                throw fail("drag wants DX and DY as numbers");
            }
        } else if (verb == "recording" || verb == "include") {
            step.kind = verb == "include" ? UiStepKind::Include : UiStepKind::Recording;
            step.argument = engine::Trim(line.substr(verb.size()));
            if (step.argument.empty()) throw fail("usage: " + std::string(verb) + " FILE");
        } else if (verb == "screenshot" || verb == "dump") {
            step.kind = verb == "dump" ? UiStepKind::Dump : UiStepKind::Screenshot;
            step.argument = engine::Trim(line.substr(verb.size()));
            if (step.argument.empty()) throw fail("usage: " + std::string(verb) + " FILE");
        } else if (verb == "key") {
            expect(2, 2, "key NAME");
            step.kind = UiStepKind::Key;
            step.argument = words[1];
            if (!KeyNamed(words[1], step.key))
                throw fail("key wants Return, Escape, Backspace or Tab, not \"" + std::string(words[1]) +
                           "\"");
        } else if (verb == "link") {
            expect(2, 2, "link URL");
            step.kind = UiStepKind::Link;
            step.argument = words[1];
        } else if (verb == "wait-text") {
            step.kind = UiStepKind::WaitText;
            step.seconds = DefaultWaitSeconds;
            std::string_view rest = engine::Trim(line.substr(verb.size()));
            std::string_view after;
            // For "Step 1 of 3" 5 the closing quote is at 12, so the 11 characters from 1 are the
            // text and 5 is left as the limit. There is no escape, so a quoted text cannot contain
            // a double quote.
            if (rest.starts_with('"')) {
                const std::size_t close = rest.find('"', 1);
                if (close == std::string_view::npos)
                    throw fail("wait-text: the quoted TEXT has no closing \"");
                step.argument = rest.substr(1, close - 1);
                after = engine::Trim(rest.substr(close + 1));
            } else {
                // Without quotes a second word is read as the limit: Next 5 waits five seconds for
                // "Next", while Next page fails because "page" is not a number.
                const std::vector<std::string_view> parts = Words(rest);
                if (parts.empty() || parts.size() > 2) throw fail("usage: wait-text TEXT [SECONDS]");
                step.argument = parts[0];
                after = parts.size() == 2 ? parts[1] : std::string_view{};
            }
            if (step.argument.empty()) throw fail("usage: wait-text TEXT [SECONDS]");
            if (!after.empty()) {
                if (Words(after).size() != 1) throw fail("usage: wait-text TEXT [SECONDS]");
                secondsOf(after, "wait-text");
            }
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
    return Load(path, {}, 0);
}

// source is the name put into messages and into each step's file, empty for the main script; depth
// is the number of includes between the main script and this one.
UiScript UiScript::Load(const std::filesystem::path& path, std::string_view source, int depth) {
    if (!Files::Exists(path)) throw FileNotFound("ui-script: no such file " + path.string());
    UiScript parsed = Parse(Files::ReadText(path), source);
    // A recording or an included script ships beside the script that names it, wherever it is run from.
    const std::filesystem::path folder = std::filesystem::absolute(path).parent_path();
    UiScript script;
    for (UiStep& step : parsed.steps) {
        if (step.kind != UiStepKind::Include && step.kind != UiStepKind::Recording) {
            script.steps.push_back(std::move(step));
            continue;
        }
        // Joining with an absolute FILE drops the folder, so absolute paths work as written.
        const std::filesystem::path file = (folder / step.argument).lexically_normal();
        if (step.kind == UiStepKind::Recording) {
            step.argument = file.string();
            script.steps.push_back(std::move(step));
            continue;
        }
        // The main script has depth 0, so a chain of 8 includes loads and the ninth throws. This
        // is what ends a script that includes itself.
        if (depth + 1 > MaxIncludeDepth) {
            throw std::invalid_argument("ui-script: " + (source.empty() ? "" : std::string(source) + ": ") +
                                        "line " + std::to_string(step.line) + ": includes nest deeper than " +
                                        std::to_string(MaxIncludeDepth) + " (does a script include itself?)");
        }
        // The include's FILE as written becomes the source of its steps, so their messages name
        // that script. Its steps are appended here, before the loop goes on, which keeps them in
        // the place of the include.
        UiScript included = Load(file, step.argument, depth + 1);
        std::move(included.steps.begin(), included.steps.end(), std::back_inserter(script.steps));
    }
    return script;
}

}  // namespace engine
