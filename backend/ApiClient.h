// ApiClient: the app's one client of its backend. It owns the base URL and the session token, builds
// every request, runs it without blocking the main thread, reads the answer into a wire record and turns
// failures into the errors callers recognise:
//   - HTTP 402 → InsufficientCreditsException ("insufficient_credits");
//   - any other failure → HttpStatusError with its Status() and the message "{method} {path} failed
//     ({status}): {body}" (status 0 when no answer came), or for the three lists "GET /scenarios failed
//     ({status})" and its siblings;
//   - a body that is not JSON → the parser's error;
//   - ct cancelled while the answer is awaited → the request is aborted and OperationCanceled thrown;
//     nothing of the client is touched afterwards, so the caller may go away once it has cancelled.
// Every operation runs on the main thread and resumes there; the token is never logged.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backend/Errors.h"
#include "backend/Records.h"
#include "engine/core/Cancellation.h"
#include "engine/core/Task.h"
#include "engine/io/SecureStore.h"
#include "engine/net/HttpRequest.h"

namespace tutor {

class ApiClient {
  public:
    // The settings key under which the session token persists (in the protected store).
    static constexpr const char* TokenKey = "tutor_token";

    // Trailing "/" are dropped from baseUrl; the token is read from the protected store (the data dir's
    // unless another is given).
    explicit ApiClient(std::string baseUrl, engine::SecureStore store = engine::SecureStore());

    // Base URL without a trailing "/"; assignable. Requests built afterwards use the new value.
    std::string BaseUrl;
    // With https, the authorities trusted in place of the system's (HttpRequest::SetCaFile); empty: the
    // system's.
    std::filesystem::path CaFile;
    // The session token; empty when signed out.
    std::string Token;
    bool IsLoggedIn() const { return !Token.empty(); }

    engine::Task<OtpResponse> RequestOtp(std::string phone, engine::CancellationToken ct = {});
    // On success the token is kept and stored; on failure the old token stays as it was.
    engine::Task<LoginResponse> VerifyOtp(std::string phone, std::string code,
                                          engine::CancellationToken ct = {});
    engine::Task<WalletResponse> GetWallet(engine::CancellationToken ct = {});
    engine::Task<std::vector<ScenarioInfo>> GetScenarios(engine::CancellationToken ct = {});
    engine::Task<std::vector<PackageInfo>> GetPackages(engine::CancellationToken ct = {});
    engine::Task<std::vector<TutorCharacter>> GetCharacters(engine::CancellationToken ct = {});
    engine::Task<UnlockResponse> UnlockCharacter(std::string id, engine::CancellationToken ct = {});
    engine::Task<LookupResponse> Lookup(std::string word, std::optional<std::string> context = std::nullopt,
                                        engine::CancellationToken ct = {});
    engine::Task<VocabCard> AddVocab(std::string word, std::optional<std::string> meaningFa = std::nullopt,
                                     std::optional<std::string> example = std::nullopt,
                                     engine::CancellationToken ct = {});
    engine::Task<VocabList> GetVocabList(engine::CancellationToken ct = {});
    engine::Task<VocabDue> GetDueVocab(int limit, engine::CancellationToken ct = {});
    engine::Task<VocabCard> ReviewVocab(int wordId, int quality, engine::CancellationToken ct = {});
    engine::Task<StartPaymentResponse> StartZarinpal(std::string productId,
                                                     engine::CancellationToken ct = {});
    engine::Task<OrderStatus> GetOrder(int orderId, engine::CancellationToken ct = {});
    engine::Task<LearnerState> GetLearnerState(engine::CancellationToken ct = {});
    engine::Task<LearnerState> SaveProfile(std::string ageGroup, std::string goal, std::string selfLevel,
                                           engine::CancellationToken ct = {});
    engine::Task<LearnerState> EndSession(SessionEndRequest req, engine::CancellationToken ct = {});

    // Streams the tutor's reply to body. Each complete "sentence", "correction" (when onCorrection is set)
    // and "done" event is read and handed to its callback on the main thread, in stream order, before the
    // task ends. Fails with InsufficientCreditsException on 402, "chat failed ({status}): {error}" on a
    // transport or HTTP failure, TutorUnavailableException when an "error" event came, and
    // OperationCanceled (after aborting the request) when ct is cancelled while the answer still arrives.
    // An event whose data is not JSON is skipped with a warning.
    engine::Task<void> StreamChat(ChatRequest body, std::function<void(const SentenceEvent&)> onSentence,
                                  std::function<void(const CorrectionEvent&)> onCorrection,
                                  std::function<void(const DoneEvent&)> onDone, engine::CancellationToken ct);

    // Signs out: tells the server to end the session (without waiting for it), forgets the token and
    // deletes it from the protected store.
    void Logout();
    // Adds the bearer header to a request built elsewhere, when a token is held.
    void Authorize(engine::HttpRequest& request) const;
    // The request every operation sends: BaseUrl + path, the JSON body with its Content-Type when json is
    // given (even "{}"), the bearer header when a token is held; nothing else.
    engine::HttpRequest Build(const std::string& method, const std::string& path,
                              const std::optional<std::string>& json = std::nullopt) const;

  private:
    static constexpr double SignOutTimeoutSeconds = 10;

    engine::SecureStore store;
    std::vector<engine::HttpRequest> signOuts;  // kept until done: dropping a request aborts it

    template <typename T>
    engine::Task<T> Send(std::string method, std::string path, std::optional<std::string> json = std::nullopt,
                         engine::CancellationToken ct = {});
    template <typename ListRecord>
    engine::Task<decltype(ListRecord::items)> FetchList(std::string path, engine::CancellationToken ct = {});
};

}  // namespace tutor
