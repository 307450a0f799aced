#include "engine/host/UiScriptRunner.h"

#include <exception>

#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Time.h"
#include "engine/host/Host.h"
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

void UiScriptRunner::Start() {
    running = Run();
}

void UiScriptRunner::Fail(const UiStep& step, const std::string& why) {
    error = "ui-script: line " + std::to_string(step.line) + ": " + why;
    Log::Warning(error);
    host.Quit(1);
}

// Waits until the step's node is active in the hierarchy, at most step.seconds of real time.
Task<bool> UiScriptRunner::WaitFor(const UiStep& step) {
    double deadline = Time::Realtime() + step.seconds;
    while (true) {
        RectTransform* node = host.Ui().Find(step.argument);
        if (node != nullptr && node->activeInHierarchy()) co_return true;
        if (Time::Realtime() >= deadline) co_return false;
        co_await NextFrame();
    }
}

Task<void> UiScriptRunner::Run() {
    for (const UiStep& step : script.steps) {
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
                    char seconds[32];
                    std::snprintf(seconds, sizeof seconds, "%g", step.seconds);
                    Fail(step, "\"" + step.argument + "\" did not appear within " + seconds + " s");
                    done = true;
                    co_return;
                }
                if (step.kind == UiStepKind::Wait) break;
                RectTransform* node = host.Ui().Find(step.argument);
                Vector2 at = host.Ui().ScreenRect(*node).Center();
                InputEvent down{InputKind::PointerDown, at};
                host.QueueInput(down);
                co_await NextFrame();
                Vector2 end = at;
                if (step.kind == UiStepKind::Drag) {
                    Canvas* canvas = node->canvas();
                    float scale = canvas != nullptr ? canvas->scaleFactor() : 1.0f;
                    Vector2 move{step.dx * scale, step.dy * scale};
                    for (int i = 1; i <= DragSteps; ++i) {
                        end = at + move * (float(i) / DragSteps);
                        host.QueueInput({InputKind::PointerMove, end});
                        co_await NextFrame();
                    }
                }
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
            case UiStepKind::Screenshot:
            case UiStepKind::Dump:
                try {
                    if (step.kind == UiStepKind::Screenshot) {
                        host.Screenshot(step.argument);
                    } else {
                        Files::WriteAtomic(step.argument, host.Ui().DumpJson());
                    }
                    Log::Info("ui-script: wrote " + step.argument);
                } catch (const std::exception& e) {
                    Fail(step, e.what());
                    done = true;
                    co_return;
                }
                break;
            case UiStepKind::Quit:
                host.Quit(0);
                done = true;
                co_return;
        }
    }
    done = true;
    if (!host.QuitRequested()) host.Quit(0);
}

}  // namespace engine
