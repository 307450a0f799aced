#include "engine/net/CurlMulti.h"

#include <algorithm>
#include <chrono>

#include "engine/core/Log.h"
#include "engine/net/HttpTransfer.h"

namespace engine::detail {

CurlMulti& CurlMulti::Instance() {
    // NOTE: deliberately never destroyed. Requests held in statics may be released after any destructor
    // of ours would have run, and the scheduler may already be gone by then.
    static CurlMulti* instance = new CurlMulti();
    return *instance;
}

CurlMulti::CurlMulti() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi = curl_multi_init();
    Scheduler::Main().SetPoller(
        [this](std::span<pollfd> fds, int timeoutMs) { return Wait(fds, timeoutMs); });
}

// The scheduler's fds (its wake-up event, the platform's) are waited on together with curl's sockets.
// curl may end the wait early for a timer of its own (a time-out, a connection attempt): that counts as
// activity too, so that the next turn lets curl act on it.
bool CurlMulti::Wait(std::span<pollfd> fds, int timeoutMs) {
    waitFds.resize(fds.size());
    for (std::size_t i = 0; i < fds.size(); ++i)
        waitFds[i] = {fds[i].fd, CURL_WAIT_POLLIN, 0};
    const auto start = std::chrono::steady_clock::now();
    int ready = 0;
    CURLMcode code = curl_multi_poll(multi, waitFds.data(), unsigned(waitFds.size()), timeoutMs, &ready);
    if (code != CURLM_OK) return true;
    if (ready > 0) return true;
    const auto waited = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
    return !running.empty() && waited.count() + 1 < timeoutMs;
}

void CurlMulti::Add(std::shared_ptr<HttpTransfer> transfer) {
    // curl refuses to change its handle set from inside its own callbacks.
    if (performing) {
        toAdd.push_back(std::move(transfer));
    } else {
        Attach(transfer);
    }
    EnsureHook();
}

void CurlMulti::Remove(const std::shared_ptr<HttpTransfer>& transfer) {
    if (auto it = std::find(toAdd.begin(), toAdd.end(), transfer); it != toAdd.end()) {
        toAdd.erase(it);
        transfer->CloseHandler();
        return;
    }
    if (std::find(running.begin(), running.end(), transfer) == running.end()) return;
    if (performing) {
        toRemove.push_back(transfer);
    } else {
        Detach(transfer);
    }
}

void CurlMulti::Attach(const std::shared_ptr<HttpTransfer>& transfer) {
    CURLMcode code = curl_multi_add_handle(multi, transfer->easy);
    if (code != CURLM_OK) {
        transfer->errorText = curl_multi_strerror(code);
        transfer->done = true;
        transfer->result = CURLE_FAILED_INIT;
        transfer->CloseHandler();
        return;
    }
    running.push_back(transfer);
}

void CurlMulti::Detach(const std::shared_ptr<HttpTransfer>& transfer) {
    curl_multi_remove_handle(multi, transfer->easy);
    std::erase(running, transfer);
    transfer->CloseHandler();
}

void CurlMulti::EnsureHook() {
    if (hook == 0) hook = Scheduler::Main().AddFrameHook([this] { Poll(); });
}

void CurlMulti::Poll() {
    int stillRunning = 0;
    performing = true;
    // A new frame, a new budget. Resuming may deliver the data curl held back, right inside this call.
    std::vector<std::shared_ptr<HttpTransfer>> current = running;
    for (auto& transfer : current) {
        transfer->frameBytes = 0;
        if (transfer->paused && !transfer->aborted) {
            transfer->paused = false;
            curl_easy_pause(transfer->easy, CURLPAUSE_CONT);
        }
    }
    CURLMcode code = curl_multi_perform(multi, &stillRunning);
    performing = false;
    if (code != CURLM_OK) Log::Warning(std::string("http: transfer loop: ") + curl_multi_strerror(code));

    std::vector<std::shared_ptr<HttpTransfer>> removing;
    removing.swap(toRemove);
    for (auto& transfer : removing) {
        if (std::find(running.begin(), running.end(), transfer) != running.end()) Detach(transfer);
    }

    std::vector<std::shared_ptr<HttpTransfer>> finished;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        // The message dies with the handle's removal: copy what is needed first.
        CURL* easy = message->easy_handle;
        CURLcode result = message->data.result;
        auto it =
            std::find_if(running.begin(), running.end(), [easy](const auto& t) { return t->easy == easy; });
        if (it == running.end()) continue;
        std::shared_ptr<HttpTransfer> transfer = *it;
        running.erase(it);
        curl_multi_remove_handle(multi, easy);
        transfer->Finish(result);
        finished.push_back(std::move(transfer));
    }

    std::vector<std::shared_ptr<HttpTransfer>> adding;
    adding.swap(toAdd);
    for (auto& transfer : adding)
        Attach(transfer);

    if (running.empty() && toAdd.empty() && hook != 0) {
        Scheduler::Main().RemoveFrameHook(hook);
        hook = 0;
    }
    // A transfer held back by its per-turn budget has data waiting that its socket no longer signals:
    // the next turn must come at once rather than when the loop next wakes.
    if (std::any_of(running.begin(), running.end(), [](const auto& t) { return t->paused; }))
        Scheduler::Main().Wake();
    // Last: a waiting task may send its next request right away.
    for (auto& transfer : finished)
        transfer->ResumeWaiters();
}

}  // namespace engine::detail
