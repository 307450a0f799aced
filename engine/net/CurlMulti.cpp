#include "engine/net/CurlMulti.h"

#include <algorithm>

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
    }

    std::vector<std::shared_ptr<HttpTransfer>> adding;
    adding.swap(toAdd);
    for (auto& transfer : adding)
        Attach(transfer);

    if (running.empty() && toAdd.empty() && hook != 0) {
        Scheduler::Main().RemoveFrameHook(hook);
        hook = 0;
    }
}

}  // namespace engine::detail
