/*
 * Answers chat turns with a language model and lets another tutor step in when the model delivers
 * nothing. Stream posts each turn to the tutor's own io thread, where Begin starts the reply, the
 * correction and a timer for the first sentence. Reply bytes pass through the stream reader and
 * the sentence cutter to the sink. ReplyOver closes the reply or hands the turn to the fallback,
 * and MaybeEnd ends the sink once reply and correction are both over. Reply and AssessPlacement
 * block their caller while that thread works.
 */
#include "server/model/ModelTutor.h"

#include <future>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "server/http/RequestContext.h"
#include "server/model/CompletionStream.h"
#include "server/model/ModelAssessment.h"
#include "server/model/ModelCorrection.h"
#include "server/model/ModelEndpoint.h"
#include "server/model/ModelExchange.h"
#include "server/model/SentenceCutter.h"
#include "server/tutor/Corrector.h"

namespace velunora::server {
namespace {

namespace asio = boost::asio;

class ModelTutor;

// The text of a whole (not streamed) chat completion: choices[0].message.content.
std::optional<std::string> CompletionContent(const std::string& body) {
    // Step by step: a pointer lookup throws on a part of the wrong kind, and this is outside input.
    auto answer = nlohmann::json::parse(body, nullptr, false);
    // Each level is checked before the next is entered. An empty choices array or a null content
    // gives nothing, as broken JSON does.
    if (!answer.is_object() || !answer.contains("choices")) return std::nullopt;
    const auto& choices = answer["choices"];
    if (!choices.is_array() || choices.empty() || !choices[0].is_object()) return std::nullopt;
    auto message = choices[0].find("message");
    if (message == choices[0].end() || !message->is_object()) return std::nullopt;
    auto content = message->find("content");
    if (content == message->end() || !content->is_string()) return std::nullopt;
    return content->get<std::string>();
}

// One turn: the streamed reply and the correction request in flight together, and the sink they feed.
// Lives on the tutor's io thread only.
class ModelTurn final : public std::enable_shared_from_this<ModelTurn> {
  public:
    // requestId: the request the turn answers, named in its log lines.
    ModelTurn(ModelTutor& tutor, TutorRequest request, std::shared_ptr<TutorReplySink> sink,
              std::string requestId);
    // Needs a shared_ptr that already owns the turn, and a request with at least one message,
    // because the last one is read.
    void Begin();

  private:
    void OnReplyBody(std::string_view bytes);
    void OnReplyEnd(const std::string& error);
    void Deliver(TutorSentence sentence);
    // The reply stream is over: whole (error empty) or broken.
    void ReplyOver(const std::string& error);
    void MaybeEnd();

    ModelTutor& tutor;
    TutorRequest request;
    std::shared_ptr<TutorReplySink> sink;
    std::string requestId;
    asio::steady_timer firstSentence;
    // The turn holds its exchanges and their handlers hold the turn; the ring opens when an
    // exchange ends and drops its handlers.
    std::shared_ptr<ModelExchange> reply, correction;
    CompletionStream completion;
    SentenceCutter cutter;
    std::string correctionBody;
    std::optional<TutorCorrection> modelCorrection;
    std::size_t delivered = 0;
    // The sink is ended only when replyOver and correctionOver are both set. handedOver means the
    // fallback has the sink and this turn must leave it alone.
    bool replyOver = false, correctionOver = false, handedOver = false;
};

class ModelTutor final : public ITutor {
  public:
    // Members are initialised in the order of their declaration: a bad URL throws before the
    // thread exists, and the thread comes last, when all it uses is ready. The work guard keeps
    // io.run() from returning while no turn is active.
    ModelTutor(ModelTutorOptions options, std::unique_ptr<ITutor> fallback)
        : options(std::move(options)),
          endpoint(ModelEndpoint::Parse(this->options.Url)),
          fallback(std::move(fallback)),
          work(asio::make_work_guard(io)),
          thread([this] { io.run(); }) {}

    ~ModelTutor() override {
        work.reset();
        // run() returns without waiting for open exchanges. The join must follow before the
        // members go, since handlers on the thread use them.
        io.stop();
        thread.join();
    }

    void Stream(const TutorRequest& request, std::shared_ptr<TutorReplySink> sink) override {
        // The request is copied because the turn outlives this call, and the request id is read
        // here, on the caller's thread.
        asio::post(io, [this, request, sink = std::move(sink), id = http::CurrentRequestId()]() mutable {
            http::RequestScope scope(id);
            std::make_shared<ModelTurn>(*this, std::move(request), std::move(sink), std::move(id))->Begin();
        });
    }

    // Waits for the streamed reply and gathers it (velunora-tool and tests; the server streams).
    TutorReply Reply(const TutorRequest& request) override {
        struct Gather final : TutorReplySink {
            TutorReply reply;
            std::promise<TutorReply> done;
            void Sentence(TutorSentence s) override { reply.sentences.push_back(std::move(s)); }
            void Correction(TutorCorrection c) override { reply.correction = std::move(c); }
            void End() override { done.set_value(std::move(reply)); }
            void Fail(std::string reason) override {
                done.set_exception(std::make_exception_ptr(std::runtime_error(reason)));
            }
        };
        auto gather = std::make_shared<Gather>();
        auto future = gather->done.get_future();
        Stream(request, gather);
        // Rethrows what Fail stored. Called on the io thread it would wait forever, as that thread
        // has to produce the reply.
        return future.get();
    }

    // NOTE: blocks the caller (an HTTP io thread, once per placement interview) until the model has
    // answered or AssessmentTimeout has passed.
    bool AssessPlacement(const std::vector<ChatTurn>& transcript, PlacementResult& result) override {
        nlohmann::json ask = {
            {"model", options.Name}, {"messages", AssessmentMessages(transcript, options.Limits)},
            {"stream", false},       {"max_tokens", 300},
            {"temperature", 0},      {"response_format", {{"type", "json_object"}}}};
        // Written on the io thread and read by the caller only after done.get(), which orders the
        // two without a lock.
        struct Answer {
            std::string body;
            std::promise<std::string> done;  // the error, empty on success
        };
        auto answer = std::make_shared<Answer>();
        auto done = answer->done.get_future();
        asio::post(io, [this, answer, body = ask.dump()]() mutable {
            // The returned pointer can be dropped: the pending operations keep the exchange alive.
            ModelExchange::Start(io, endpoint, std::move(body), options.Key, options.AssessmentTimeout,
                                 {[answer](std::string_view bytes) { answer->body.append(bytes); },
                                  [answer](const std::string& error) { answer->done.set_value(error); }});
        });
        std::string error;
        try {
            error = done.get();
        } catch (const std::future_error&) {
            error = "the tutor is shutting down";
        }
        std::optional<PlacementResult> judged;
        if (error.empty()) {
            // Either step can come up empty, on a body that is no completion or on a judgement
            // that fails its checks; both count as one failure.
            if (auto content = CompletionContent(answer->body)) judged = ReadModelAssessment(*content);
            if (!judged) error = "an answer that is not a valid assessment";
        }
        if (!judged) {
            engine::Log::Warning("learner: the model's placement assessment failed (" + error +
                                 "); the rule-based assessment is used");
            // result is left untouched.
            return false;
        }
        result = std::move(*judged);
        return true;
    }

    ModelTutorOptions options;
    ModelEndpoint endpoint;
    std::unique_ptr<ITutor> fallback;
    // Declared after fallback, endpoint and options, so it is destroyed before them, together with
    // the handlers still queued in it.
    asio::io_context io;

  private:
    asio::executor_work_guard<asio::io_context::executor_type> work;
    std::thread thread;
};

ModelTurn::ModelTurn(ModelTutor& tutor, TutorRequest request, std::shared_ptr<TutorReplySink> sink,
                     std::string requestId)
    : tutor(tutor),
      request(std::move(request)),
      sink(std::move(sink)),
      requestId(std::move(requestId)),
      firstSentence(tutor.io) {}

void ModelTurn::Begin() {
    const auto& o = tutor.options;
    auto& io = tutor.io;
    nlohmann::json body = {{"model", o.Name},
                           {"messages", ReplyMessages(request, o.Limits)},
                           {"stream", true},
                           {"max_tokens", o.MaxTokens},
                           {"temperature", o.Temperature}};
    // Captured by the handlers below; it keeps the turn alive after the pointer made in Stream is
    // gone.
    auto self = shared_from_this();
    // Every step of the turn runs as part of its request, so that what it logs (and what the sink and
    // the built-in tutor log) names the request.
    reply = ModelExchange::Start(io, tutor.endpoint, body.dump(), o.Key, o.ReplyTimeout,
                                 {[self](std::string_view bytes) {
                                      http::RequestScope scope(self->requestId);
                                      self->OnReplyBody(bytes);
                                  },
                                  [self](const std::string& error) {
                                      http::RequestScope scope(self->requestId);
                                      self->OnReplyEnd(error);
                                  }});

    const std::string& last = request.messages.back().content;
    if (last.size() <= Corrector::MaxMessageBytes) {
        nlohmann::json ask = {{"model", o.Name},  {"messages", CorrectionMessages(request, o.Limits)},
                              {"stream", false},  {"max_tokens", 200},
                              {"temperature", 0}, {"response_format", {{"type", "json_object"}}}};
        correction = ModelExchange::Start(
            io, tutor.endpoint, ask.dump(), o.Key, o.CorrectionTimeout,
            {[self](std::string_view bytes) { self->correctionBody.append(bytes); },
             [self](const std::string& error) {
                 http::RequestScope scope(self->requestId);
                 if (error.empty()) {
                     // An answer without a usable correction is not logged; modelCorrection stays
                     // empty and MaybeEnd asks the built-in corrector.
                     if (auto content = CompletionContent(self->correctionBody))
                         self->modelCorrection =
                             ReadModelCorrection(self->request.messages.back().content, *content);
                 } else if (!self->handedOver) {
                     engine::Log::Warning("chat: the model's correction failed (" + error + ")");
                 }
                 self->correctionOver = true;
                 // Does nothing while the reply is still streaming; ReplyOver calls it again then.
                 self->MaybeEnd();
             }});
    } else {
        // No exchange will report back, so without this MaybeEnd would never end the sink.
        correctionOver = true;
    }

    firstSentence.expires_after(o.FirstSentenceTimeout);
    firstSentence.async_wait([self](const boost::system::error_code& ec) {
        http::RequestScope scope(self->requestId);
        // Cancelling the timer cannot recall a handler that is already queued with success, so the
        // state is checked as well as the error.
        if (!ec && self->delivered == 0 && !self->replyOver) self->reply->Cancel();
    });
}

void ModelTurn::OnReplyBody(std::string_view bytes) {
    if (replyOver) return;
    std::string text = completion.Feed(bytes);
    // Sentences completed before the stream went bad are delivered first, and they decide whether
    // the fallback is needed.
    for (auto& sentence : cutter.Feed(text)) {
        Deliver(std::move(sentence));
        // Deliver ends the reply at the sentence limit; the rest of this batch is dropped.
        if (replyOver) return;
    }
    if (completion.Malformed()) {
        reply->Cancel();  // OnReplyEnd follows and reads Malformed()
    } else if (completion.IsDone()) {
        // Must come before Cancel, which calls OnReplyEnd with "cancelled" at once; with replyOver
        // set, that call returns early.
        ReplyOver("");
        reply->Cancel();  // whatever follows [DONE] is of no use
    }
}

void ModelTurn::OnReplyEnd(const std::string& error) {
    if (replyOver) return;
    // Checked first: the exchange reports only "cancelled" here, which would hide the real reason.
    if (completion.Malformed()) return ReplyOver("a malformed stream: " + *completion.Malformed());
    // With the reply still open and the stream well-formed, only the first-sentence timer cancels.
    if (error == "cancelled" && delivered == 0) return ReplyOver("no sentence within the time limit");
    if (!error.empty()) return ReplyOver(error);
    // A complete HTTP body does not prove a complete reply, so this counts as broken and the
    // unfinished sentence is not sent.
    if (!completion.IsDone()) return ReplyOver("the stream ended without [DONE]");
    ReplyOver("");
}

void ModelTurn::Deliver(TutorSentence sentence) {
    if (delivered == 0) firstSentence.cancel();
    sink->Sentence(std::move(sentence));
    // With a limit of 3, the third sentence closes the reply and stops the download.
    if (++delivered == tutor.options.MaxSentences) {
        ReplyOver("");
        reply->Cancel();
    }
}

void ModelTurn::ReplyOver(const std::string& error) {
    if (replyOver) return;
    // Set before Finish: if the last sentence reaches the limit, Deliver calls back into this
    // method, which then returns at once.
    replyOver = true;
    firstSentence.cancel();
    // Text left in the cutter is sent only after a whole reply; after a break it may be half a
    // sentence.
    if (error.empty() && delivered < tutor.options.MaxSentences) {
        if (auto last = cutter.Finish()) Deliver(std::move(*last));
    }
    if (delivered == 0) {
        engine::Log::Warning("chat: the model failed (" +
                             (error.empty() ? std::string("an empty reply") : error) +
                             "); the built-in tutor answers this turn");
        // Set before Cancel, which runs the correction's OnEnd at once: it then logs no failure
        // and leaves the sink alone.
        handedOver = true;
        if (correction) correction->Cancel();
        // Nothing has reached the sink yet, so the fallback's answer stands alone.
        tutor.fallback->Stream(request, std::move(sink));
        return;
    }
    // Sentences already sent cannot be taken back, so a broken reply still ends normally instead
    // of failing.
    if (!error.empty()) engine::Log::Warning("chat: the model's reply broke off (" + error + ")");
    MaybeEnd();
}

void ModelTurn::MaybeEnd() {
    // Called when either part finishes; the later call does the work, so the correction follows
    // the last sentence.
    if (handedOver || !replyOver || !correctionOver || !sink) return;
    // The built-in corrector also runs when the model found no mistake or its correction was
    // dropped.
    auto found = modelCorrection ? modelCorrection : Corrector::Correct(request.messages.back().content);
    if (found) sink->Correction(std::move(*found));
    sink->End();
    sink.reset();
}

}  // namespace

// Throws std::invalid_argument for an empty name, a null fallback or, through the constructor, a
// URL that cannot be used.
std::unique_ptr<ITutor> MakeModelTutor(ModelTutorOptions options, std::unique_ptr<ITutor> fallback) {
    if (options.Name.empty()) throw std::invalid_argument("the model name is empty");
    if (!fallback) throw std::invalid_argument("the model tutor needs a fallback tutor");
    return std::make_unique<ModelTutor>(std::move(options), std::move(fallback));
}

}  // namespace velunora::server
