// velunora-tool api CALL [ARGS] --server URL: runs one backend client operation and prints its record as
// JSON, or the error's message. The session token is the data dir's (verify-otp stores it there).
#include <cstdio>
#include <functional>
#include <map>

#include "backend/ApiClient.h"
#include "engine/core/Scheduler.h"
#include "tools/velunora-tool/Command.h"

namespace {

using tutor::ApiClient;
using Args = std::vector<std::string>;

// Takes the task by value, so this coroutine's frame owns it until the record has been awaited and
// turned into JSON. An exception from the call passes through the co_await and surfaces at
// task.Result() in Run.
template <typename T>
engine::Task<std::string> AsJson(engine::Task<T> call) {
    T record = co_await call;
    co_return engine::ToJson(record);
}

// The same for calls that yield a vector: the items become one JSON text, so an empty list still
// prints as a record rather than as nothing.
template <typename T>
engine::Task<std::string> ListAsJson(engine::Task<std::vector<T>> call) {
    std::vector<T> items = co_await call;
    co_return engine::ToJson(items);
}

// Sends the text as a single user message and gathers the streamed events into one JSON array, in
// the order the callbacks run. The text is a by-value parameter because the coroutine frame must
// keep its own copy while suspended.
engine::Task<std::string> Chat(ApiClient& api, std::string text) {
    tutor::ChatRequest body;
    body.messages.push_back({"user", std::move(text)});
    engine::OrderedJson events = engine::OrderedJson::array();
    // Wraps each event as {"event": name, "data": ...}, so a reader can tell the three kinds apart
    // in one array. It holds events by reference, which works because both live in this
    // coroutine's frame until the co_return.
    auto add = [&](const char* name, engine::OrderedJson data) {
        events.push_back(engine::OrderedJson{{"event", name}, {"data", std::move(data)}});
    };
    // Named callbacks: g++ 12 mishandles temporaries inside a co_await expression.
    std::function<void(const tutor::SentenceEvent&)> onSentence = [&](const tutor::SentenceEvent& e) {
        add("sentence", engine::ToJsonValue(e));
    };
    std::function<void(const tutor::CorrectionEvent&)> onCorrection = [&](const tutor::CorrectionEvent& e) {
        add("correction", engine::ToJsonValue(e));
    };
    std::function<void(const tutor::DoneEvent&)> onDone = [&](const tutor::DoneEvent& e) {
        add("done", engine::ToJsonValue(e));
    };
    // A default token that nothing here cancels, so the stream runs until it finishes or fails.
    engine::CancellationToken none;
    co_await api.StreamChat(std::move(body), onSentence, onCorrection, onDone, none);
    co_return engine::DumpJson(events);
}

// std::stoi reports both non-numeric and out-of-range text by exceptions derived from
// std::exception; both become a usage error. The table's lambdas call this before they create the
// task, so the error leaves Run directly instead of being caught around task.Result().
int ToInt(const std::string& text) {
    try {
        return std::stoi(text);
    } catch (const std::exception&) {
        throw tool::UsageError("not a number: " + text);
    }
}

// One row of the call table: how many arguments a call takes, how they are described to the user,
// and how its task is started.
struct Call {
    // Both bounds are inclusive and do not count the call's own name: lookup has 1 and 2, so
    // "lookup WORD" and "lookup WORD CONTEXT" both pass.
    std::size_t minArgs, maxArgs;
    const char* usage;
    // May index the arguments up to minArgs unchecked, because Run compares the count with the
    // bounds first. Later arguments must go through opt.
    std::function<engine::Task<std::string>(ApiClient&, const Args&)> run;
};

const std::map<std::string, Call>& Calls() {
    // Turns an absent trailing argument into nullopt. For "lookup WORD" the size is 1, so opt(a,
    // 1) finds 1 > 1 false and the context is left out. It captures nothing, so the copies in the
    // static table hold no reference to this function's locals.
    auto opt = [](const Args& a, std::size_t i) { return a.size() > i ? std::optional(a[i]) : std::nullopt; };
    static const std::map<std::string, Call> calls = {
        {"request-otp",
         {1, 1, "PHONE", [](ApiClient& api, const Args& a) { return AsJson(api.RequestOtp(a[0])); }}},
        {"verify-otp",
         {2, 2, "PHONE CODE",
          [](ApiClient& api, const Args& a) { return AsJson(api.VerifyOtp(a[0], a[1])); }}},
        {"wallet", {0, 0, "", [](ApiClient& api, const Args&) { return AsJson(api.GetWallet()); }}},
        {"state", {0, 0, "", [](ApiClient& api, const Args&) { return AsJson(api.GetLearnerState()); }}},
        {"profile",
         {3, 3, "AGE GOAL LEVEL",
          [](ApiClient& api, const Args& a) { return AsJson(api.SaveProfile(a[0], a[1], a[2])); }}},
        {"scenarios", {0, 0, "", [](ApiClient& api, const Args&) { return ListAsJson(api.GetScenarios()); }}},
        {"packages", {0, 0, "", [](ApiClient& api, const Args&) { return ListAsJson(api.GetPackages()); }}},
        {"characters",
         {0, 0, "", [](ApiClient& api, const Args&) { return ListAsJson(api.GetCharacters()); }}},
        {"unlock",
         {1, 1, "ID", [](ApiClient& api, const Args& a) { return AsJson(api.UnlockCharacter(a[0])); }}},
        {"lookup",
         {1, 2, "WORD [CONTEXT]",
          [opt](ApiClient& api, const Args& a) { return AsJson(api.Lookup(a[0], opt(a, 1))); }}},
        {"add-vocab",
         {1, 3, "WORD [MEANING [EXAMPLE]]",
          [opt](ApiClient& api, const Args& a) { return AsJson(api.AddVocab(a[0], opt(a, 1), opt(a, 2))); }}},
        {"vocab-list", {0, 0, "", [](ApiClient& api, const Args&) { return AsJson(api.GetVocabList()); }}},
        {"vocab-due",
         {1, 1, "LIMIT", [](ApiClient& api, const Args& a) { return AsJson(api.GetDueVocab(ToInt(a[0]))); }}},
        {"review",
         {2, 2, "WORD_ID QUALITY",
          [](ApiClient& api, const Args& a) { return AsJson(api.ReviewVocab(ToInt(a[0]), ToInt(a[1]))); }}},
        {"start-payment",
         {1, 1, "PRODUCT_ID", [](ApiClient& api, const Args& a) { return AsJson(api.StartZarinpal(a[0])); }}},
        {"order",
         {1, 1, "ORDER_ID", [](ApiClient& api, const Args& a) { return AsJson(api.GetOrder(ToInt(a[0]))); }}},
        {"chat", {1, 1, "TEXT", [](ApiClient& api, const Args& a) { return Chat(api, a[0]); }}},
    };
    return calls;
}

int Run(const Args& args) {
    Args rest;
    std::string server;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // --server is taken out wherever it stands, so it may come before or after the call name.
        // When it is repeated the last value wins.
        if (args[i] == "--server" && i + 1 < args.size()) {
            server = args[++i];
        } else {
            rest.push_back(args[i]);
        }
    }
    if (server.empty()) throw tool::UsageError("--server URL is required");
    if (rest.empty()) throw tool::UsageError("no call given");
    auto it = Calls().find(rest[0]);
    if (it == Calls().end()) {
        std::string known;
        for (const auto& [name, call] : Calls())
            known += " " + name;
        throw tool::UsageError("unknown call " + rest[0] + "; calls:" + known);
    }
    // Drops the call name, so a[0] in the table's lambdas is the first real argument.
    const Args callArgs(rest.begin() + 1, rest.end());
    if (callArgs.size() < it->second.minArgs || callArgs.size() > it->second.maxArgs)
        throw tool::UsageError(rest[0] + " takes " + it->second.usage);

    // The client and callArgs are declared before the task and so are destroyed after it; the
    // task's coroutines may still refer to them until it is gone.
    ApiClient api(server);
    auto task = it->second.run(api, callArgs);
    // Keeps the main scheduler turning on this thread until the task is done, so Result() below
    // does not have to wait.
    engine::Scheduler::Main().RunUntil([&] { return task.IsDone(); });
    try {
        // Result() hands over the JSON or rethrows the call's exception. Either way the text goes
        // to stdout, so a script tells success from failure by the exit code, 0 or 1.
        std::printf("%s\n", task.Result().c_str());
        return 0;
    } catch (const std::exception& e) {
        std::printf("%s\n", e.what());
        return 1;
    }
}

const tool::Registration registration{
    "api", "CALL [ARGS] --server URL",
    "run one backend client call (request-otp, verify-otp, wallet, chat, ...) and print "
    "the record as JSON",
    Run};

}  // namespace
