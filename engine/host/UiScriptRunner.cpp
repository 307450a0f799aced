/*
 * Plays a script as a coroutine spread over frames. Start launches Run, which takes the steps in
 * order, queues input on the host and then awaits NextFrame so that the app can react before the
 * next action. Steps that need a node or a text first go through WaitFor or WaitForText, which
 * look once a frame until a real-time deadline. A failed step leaves its message in error and
 * quits the host with 1; the end of the script quits with 0 unless a quit was already requested.
 */
#include "engine/host/UiScriptRunner.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "engine/core/Errors.h"
#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Time.h"
#include "engine/host/Host.h"
#include "engine/io/DataDir.h"
#include "engine/io/Files.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiSystem.h"

namespace engine {

namespace {

// A drag moves in this many steps, one per frame, so that drag thresholds and scroll views see a
// gesture rather than a jump.
constexpr int DragSteps = 10;

}  // namespace

UiScriptRunner::UiScriptRunner(Host& h, UiScript s) : host(h), script(std::move(s)) {}

// Run works on script and host through this object across many frames, so the runner and its host
// must stay alive until the steps are done.
void UiScriptRunner::Start() {
    running = Run();
}

// This records the failure and asks the host to quit, but does not stop Run: the caller has to set
// done and return. The message is not empty, which is what Failed() relies on.
void UiScriptRunner::Fail(const UiStep& step, const std::string& why) {
    error = "ui-script: " + (step.file.empty() ? "" : step.file + ": ") + "line " +
            std::to_string(step.line) + ": " + why;
    Log::Warning(error);
    host.Quit(1);
}

RectTransform* UiScriptRunner::Resolve(const UiStep& step) const {
    if (step.index == 0) return host.Ui().Find(step.argument);
    std::vector<RectTransform*> all = host.Ui().FindAll(step.argument);
    // N counts from 1, so PATH[2] reads all[1] and needs at least two matches. Too few matches
    // give null, which WaitFor treats as not there yet.
    return std::size_t(step.index) <= all.size() ? all[std::size_t(step.index) - 1] : nullptr;
}

namespace {

// The step's PATH, written back as the script had it.
std::string Named(const UiStep& step) {
    return step.index == 0 ? step.argument : step.argument + "[" + std::to_string(step.index) + "]";
}

std::string Seconds(double seconds) {
    char text[32];
    // %g drops trailing zeros, so a limit of 10 reads "10" and one of 2.5 reads "2.5".
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

// Copies a WAV file to the data folder as the recording the recogniser hears. Throws FileNotFound, or
// std::runtime_error for a file that is not a WAV (the listener would only fail on it mid-turn).
void PlaceRecording(const std::string& file) {
    if (!Files::Exists(file)) throw FileNotFound("recording: no such file " + file);
    const std::vector<std::uint8_t> bytes = Files::ReadBytes(file);
    auto tag = [&](std::size_t at, std::string_view expected) {
        // The length is checked first, so a file too short for the tag fails the test instead of
        // being read past its end.
        return bytes.size() >= at + expected.size() &&
               std::equal(expected.begin(), expected.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    };
    // A WAV file starts with "RIFF", four bytes of size and then "WAVE", so the second tag is at 8
    // and at least 12 bytes are needed.
    if (!tag(0, "RIFF") || !tag(8, "WAVE"))
        throw std::runtime_error("recording: " + file + " is not a WAV file");
    Files::WriteAtomic(DataDir::Path() / DataDir::TestRecordingName, bytes);
}

}  // namespace

// Waits until the step's node is active in the hierarchy, at most step.seconds of real time.
Task<bool> UiScriptRunner::WaitFor(const UiStep& step) {
    double deadline = Time::Realtime() + step.seconds;
    while (true) {
        RectTransform* node = Resolve(step);
        if (node != nullptr && node->activeInHierarchy()) co_return true;
        // Tested after the look at the node, so a limit of 0 still gets one look. The clock is
        // real time, so slow frames mean fewer looks, not a longer wait.
        if (Time::Realtime() >= deadline) co_return false;
        co_await NextFrame();
    }
}

// Waits until an active label reads the step's text, at most step.seconds of real time.
Task<bool> UiScriptRunner::WaitForText(const UiStep& step) {
    double deadline = Time::Realtime() + step.seconds;
    while (host.Ui().FindText(step.argument) == nullptr) {
        if (Time::Realtime() >= deadline) co_return false;
        co_await NextFrame();
    }
    co_return true;
}

Task<void> UiScriptRunner::Run() {
    for (const UiStep& step : script.steps) {
        // A quit requested elsewhere is noticed between steps, not inside a running one.
        if (host.QuitRequested()) break;
        switch (step.kind) {
            case UiStepKind::Frames:
                for (int i = 0; i < step.frames; ++i)
                    co_await NextFrame();
                break;
            case UiStepKind::Wait:
            case UiStepKind::Tap:
            case UiStepKind::Drag: {
                if (!co_await WaitFor(step)) {
                    Fail(step,
                         "\"" + Named(step) + "\" did not appear within " + Seconds(step.seconds) + " s");
                    done = true;
                    co_return;
                }
                if (step.kind == UiStepKind::Wait) break;
                // A node that appeared this frame has not been laid out yet: place it before aiming at it.
                host.Ui().ForceLayout();
                // WaitFor answers yes or no without handing over the node, so it is looked up
                // again here.
                RectTransform* node = Resolve(step);
                Vector2 at = host.Ui().ScreenRect(*node).Center();
                InputEvent down{InputKind::PointerDown, at};
                host.QueueInput(down);
                // The press gets a frame of its own before any move or release is queued.
                co_await NextFrame();
                Vector2 end = at;
                if (step.kind == UiStepKind::Drag) {
                    Canvas* canvas = node->canvas();
                    // DX and DY are canvas units while pointer positions are on the screen. With a
                    // scale of 2, a DX of 100 becomes 200 on the screen, or 20 for each of the ten
                    // moves. Without a canvas the numbers are used as they are.
                    float scale = canvas != nullptr ? canvas->scaleFactor() : 1.0f;
                    Vector2 move{step.dx * scale, step.dy * scale};
                    for (int i = 1; i <= DragSteps; ++i) {
                        // Measured from the start point each time, so rounding does not add up,
                        // and the last move has a factor of 1 and ends at the full distance.
                        end = at + move * (float(i) / DragSteps);
                        host.QueueInput({InputKind::PointerMove, end});
                        co_await NextFrame();
                    }
                }
                // For a tap end is still the press position.
                host.QueueInput({InputKind::PointerUp, end});
                co_await NextFrame();
                break;
            }
            case UiStepKind::Type: {
                InputEvent text{InputKind::TextInput};
                text.text = step.argument;
                host.QueueInput(std::move(text));
                co_await NextFrame();
                break;
            }
            case UiStepKind::Key: {
                InputEvent press{InputKind::KeyPress};
                press.key = step.key;
                host.QueueInput(std::move(press));
                co_await NextFrame();
                break;
            }
            case UiStepKind::Link:
                host.ActivateDeepLink(step.argument);
                co_await NextFrame();
                break;
            case UiStepKind::WaitText:
                if (!co_await WaitForText(step)) {
                    Fail(step,
                         "no label read \"" + step.argument + "\" within " + Seconds(step.seconds) + " s");
                    done = true;
                    co_return;
                }
                break;
            case UiStepKind::Screenshot:
            case UiStepKind::Dump:
            case UiStepKind::Recording:
                // These steps await no frame, so the next step starts in the same one. An
                // exception from the file work becomes a failed step with its line number instead
                // of leaving the coroutine.
                try {
                    if (step.kind == UiStepKind::Screenshot) {
                        host.Screenshot(step.argument);
                    } else if (step.kind == UiStepKind::Recording) {
                        PlaceRecording(step.argument);
                    } else {
                        Files::WriteAtomic(step.argument, host.Ui().DumpJson());
                    }
                    Log::Info((step.kind == UiStepKind::Recording ? "ui-script: listening to "
                                                                  : "ui-script: wrote ") +
                              step.argument);
                } catch (const std::exception& e) {
                    Fail(step, e.what());
                    done = true;
                    co_return;
                }
                break;
            // Load replaces includes, so one gets here when the script came straight from Parse.
            case UiStepKind::Include:
                Fail(step, "include needs a script loaded from a file");
                done = true;
                co_return;
            case UiStepKind::Quit:
                host.Quit(0);
                done = true;
                co_return;
        }
    }
    done = true;
    // A quit that is already requested keeps its own exit code.
    if (!host.QuitRequested()) host.Quit(0);
}

}  // namespace engine
