// OwnedTasks: the long sequences an owner starts from callbacks (sign-in, the home sequence, a turn, a
// download). Each task is kept until it ends; each gets its token from here, so that it is cancelled when
// the owner goes away; a failure that escapes a task is logged as "<flow>: <message>", a cancellation
// never. WorkScope narrows a token to one screen: leaving the screen cancels what it started.
//
// A task written for this may touch its owner only while its token is not cancelled: after a cancelled
// co_await it unwinds without reading the owner (see TutorApp's flows). Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Cancellation.h"
#include "engine/core/Task.h"

namespace tutor {

class OwnedTasks {
  public:
    OwnedTasks() = default;
    // Cancels every task still running; they end on their next frame without the owner.
    ~OwnedTasks();
    OwnedTasks(const OwnedTasks&) = delete;
    OwnedTasks& operator=(const OwnedTasks&) = delete;

    // Cancelled when the owner goes away (or Cancel() is called).
    engine::CancellationToken Lifetime() const { return lifetime.Token(); }
    // Keeps task until it ends; an escaping failure other than a cancellation is logged as a warning
    // "<flow>: <message>".
    void Spawn(engine::Task<void> task, std::string flow);
    // Tasks not yet finished.
    std::size_t Running();
    void Cancel() { lifetime.Cancel(); }

  private:
    void Prune();

    engine::CancellationSource lifetime;
    std::vector<engine::Task<void>> tasks;
};

// Work that belongs to one screen (or one kind of load): Restart cancels what was started under the
// previous token and hands out a fresh one, also cancelled with the owner's lifetime; Cancel stops the
// current work (leaving the screen).
class WorkScope {
  public:
    engine::CancellationToken Restart(const engine::CancellationToken& lifetime);
    void Cancel();

  private:
    std::unique_ptr<engine::CancellationSource> current;
    engine::CancellationRegistration link;
};

}  // namespace tutor
