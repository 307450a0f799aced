// A list of callbacks that a component raises (a button's onClick, an input field's onValueChanged).
// Listeners run in the order they were added. A listener that throws is logged as a warning and the
// others still run: a fault in one screen's handler must not take down the frame loop. A cancellation is
// ignored silently.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/core/Log.h"

namespace engine {

template <typename... Args>
class UiEvent {
  public:
    using Listener = std::function<void(Args...)>;
    using ListenerId = std::uint64_t;

    // Adds fn; the id removes it again.
    ListenerId AddListener(Listener fn) {
        listeners.push_back({nextId, std::move(fn)});
        return nextId++;
    }
    void RemoveListener(ListenerId id) {
        std::erase_if(listeners, [id](const Entry& e) { return e.id == id; });
    }
    void RemoveAllListeners() { listeners.clear(); }
    bool HasListeners() const { return !listeners.empty(); }

    // Calls every listener with the arguments. Works on a copy, so listeners may add or remove listeners
    // (or destroy the object that raised the event) while it runs.
    void Invoke(Args... args) const {
        std::vector<Entry> snapshot = listeners;
        for (const Entry& entry : snapshot) {
            try {
                entry.fn(args...);
            } catch (const OperationCanceled&) {
                // A cancelled operation is a silent stop, never a fault to report.
            } catch (const std::exception& e) {
                Log::Warning(std::string("ui event: ") + e.what());
            }
        }
    }

  private:
    struct Entry {
        ListenerId id;
        Listener fn;
    };
    std::vector<Entry> listeners;
    ListenerId nextId = 1;
};

}  // namespace engine
