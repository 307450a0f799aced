/*
 * Wraps each task in a coroutine that swallows cancellation and logs other failures, and keeps
 * that wrapper in a list until it is done. Finished wrappers are dropped when Spawn or Running is
 * called, not at the moment they end.
 */
#include "app/OwnedTasks.h"

#include <algorithm>

#include "engine/core/Errors.h"
#include "engine/core/Log.h"

namespace tutor {
namespace {

// Awaits task and logs what escapes it. Reads nothing but its own frame: it may end after its owner.
engine::Task<void> Watch(engine::Task<void> task, std::string flow, engine::CancellationToken lifetime) {
    try {
        co_await task;
    } catch (const engine::OperationCanceled&) {
    } catch (const std::exception& e) {
        if (!lifetime.IsCancellationRequested()) engine::Log::Warning(flow + ": " + e.what());
    }
}

}  // namespace

OwnedTasks::~OwnedTasks() {
    lifetime.Cancel();
}

void OwnedTasks::Spawn(engine::Task<void> task, std::string flow) {
    Prune();
    engine::Task<void> watched = Watch(std::move(task), std::move(flow), lifetime.Token());
    if (!watched.IsDone()) tasks.push_back(std::move(watched));
}

std::size_t OwnedTasks::Running() {
    Prune();
    return tasks.size();
}

void OwnedTasks::Prune() {
    std::erase_if(tasks, [](const engine::Task<void>& t) { return t.IsDone(); });
}

engine::CancellationToken WorkScope::Restart(const engine::CancellationToken& lifetime) {
    // The link's callback holds a bare pointer to the current source, so it goes before that
    // source is replaced. Cancelling also precedes the replacement, or the earlier work would run
    // on.
    link.Reset();
    Cancel();
    current = std::make_unique<engine::CancellationSource>();
    link = lifetime.Register([source = current.get()] { source->Cancel(); });
    return current->Token();
}

void WorkScope::Cancel() {
    if (current) current->Cancel();
}

}  // namespace tutor
