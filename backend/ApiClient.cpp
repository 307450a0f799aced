/*
 * Turns backend operations into HTTP requests and their JSON answers into records. The operations
 * serialise their arguments and pass them to Send, or to FetchList where the endpoint answers with
 * a bare array; both use Build, which reads BaseUrl, CaFile and Token at that moment. Token is the
 * shared state: the constructor loads it from the store, VerifyOtp replaces it and Logout clears
 * it, so requests built later follow the change.
 */
#include "backend/ApiClient.h"

#include "backend/FailureCause.h"

namespace tutor {
namespace {

std::string WithoutTrailingSlashes(std::string url) {
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

std::string SendFailure(const std::string& method, const std::string& path, int status,
                        const std::string& body) {
    return method + " " + path + " failed (" + std::to_string(status) + "): " + body;
}

}  // namespace

ApiClient::ApiClient(std::string baseUrl, engine::SecureStore secureStore)
    : BaseUrl(WithoutTrailingSlashes(std::move(baseUrl))), store(std::move(secureStore)) {
    Token = store.Get(TokenKey).value_or("");
}

engine::HttpRequest ApiClient::Build(const std::string& method, const std::string& path,
                                     const std::optional<std::string>& json) const {
    engine::HttpRequest request(method, BaseUrl + path);
    if (!CaFile.empty()) request.SetCaFile(CaFile);
    if (json) request.SetBody(*json, "application/json");
    Authorize(request);
    return request;
}

void ApiClient::Authorize(engine::HttpRequest& request) const {
    if (!Token.empty()) request.SetHeader("Authorization", "Bearer " + Token);
}

// Without a token no request is sent, but the stored key is still deleted. Finished sign-outs are
// pruned when the next one starts, which keeps the list from growing.
void ApiClient::Logout() {
    if (!Token.empty()) {
        // The server forgets the session too when it can be reached; signing out here never waits for it.
        std::erase_if(signOuts, [](const engine::HttpRequest& r) { return r.IsDone(); });
        // Built before Token is cleared below, since Build takes the bearer header from it; the
        // other order would send the logout without a token.
        engine::HttpRequest request = Build("POST", "/auth/logout", "{}");
        request.SetTimeout(SignOutTimeoutSeconds);
        request.Send();
        // Moved into the member because the local would be destroyed on return, aborting the
        // request just sent.
        signOuts.push_back(std::move(request));
    }
    Token.clear();
    store.Delete(TokenKey);
}

// The strings are taken by value so that they live in the coroutine frame: method and path are
// read again after the wait, when the caller's arguments may be gone.
template <typename T>
engine::Task<T> ApiClient::Send(std::string method, std::string path, std::optional<std::string> json,
                                engine::CancellationToken ct) {
    engine::HttpRequest request = Build(method, path, json);
    co_await request.WaitAsync(ct);
    // Must precede the general check, which would turn a 402 into an HttpStatusError that callers
    // matching the credits type would miss.
    if (request.StatusCode() == 402) throw InsufficientCreditsException();
    if (!request.Succeeded())
        throw RequestFailure(request, SendFailure(method, path, request.StatusCode(), request.Text()));
    co_return engine::FromJson<T>(request.Text());
}

template <typename ListRecord>
engine::Task<decltype(ListRecord::items)> ApiClient::FetchList(std::string path,
                                                               engine::CancellationToken ct) {
    engine::HttpRequest request = Build("GET", path);
    co_await request.WaitAsync(ct);
    if (!request.Succeeded())
        throw RequestFailure(request,
                             "GET " + path + " failed (" + std::to_string(request.StatusCode()) + ")");
    // The bare array is wrapped so that it can be read as a record with an items field: [{"id":1}]
    // becomes {"items":[{"id":1}]}.
    co_return engine::FromJson<ListRecord>("{\"items\":" + request.Text() + "}").items;
}

engine::Task<OtpResponse> ApiClient::RequestOtp(std::string phone, engine::CancellationToken ct) {
    return Send<OtpResponse>("POST", "/auth/request-otp", engine::ToJson(OtpRequest{std::move(phone)}), ct);
}

engine::Task<LoginResponse> ApiClient::VerifyOtp(std::string phone, std::string code,
                                                 engine::CancellationToken ct) {
    // NOTE: the body is built before the co_await: g++ 12 destroys temporaries of a co_await expression
    // twice.
    std::string body = engine::ToJson(VerifyRequest{std::move(phone), std::move(code)});
    LoginResponse login = co_await Send<LoginResponse>("POST", "/auth/verify-otp", std::move(body), ct);
    // Reached only after a successful answer, as a failure or cancellation throws out of the
    // co_await. Unlike Send, this coroutine uses the client after waiting, so the client must
    // still exist here.
    Token = login.token;
    store.Set(TokenKey, Token);
    co_return login;
}

engine::Task<WalletResponse> ApiClient::GetWallet(engine::CancellationToken ct) {
    return Send<WalletResponse>("GET", "/wallet", std::nullopt, ct);
}

engine::Task<std::vector<ScenarioInfo>> ApiClient::GetScenarios(engine::CancellationToken ct) {
    return FetchList<ScenarioList>("/scenarios", ct);
}
engine::Task<std::vector<PackageInfo>> ApiClient::GetPackages(engine::CancellationToken ct) {
    return FetchList<PackageList>("/packages", ct);
}
engine::Task<std::vector<TutorCharacter>> ApiClient::GetCharacters(engine::CancellationToken ct) {
    return FetchList<TutorCharacterList>("/characters", ct);
}

engine::Task<UnlockResponse> ApiClient::UnlockCharacter(std::string id, engine::CancellationToken ct) {
    // The id in the path says what to unlock; the "{}" body carries no fields but makes Build set
    // the JSON content type.
    return Send<UnlockResponse>("POST", "/characters/" + id + "/unlock", std::string("{}"), ct);
}

engine::Task<LookupResponse> ApiClient::Lookup(std::string word, std::optional<std::string> context,
                                               engine::CancellationToken ct) {
    return Send<LookupResponse>("POST", "/vocab/lookup",
                                engine::ToJson(LookupRequest{std::move(word), context.value_or("")}), ct);
}

engine::Task<VocabCard> ApiClient::AddVocab(std::string word, std::optional<std::string> meaningFa,
                                            std::optional<std::string> example,
                                            engine::CancellationToken ct) {
    return Send<VocabCard>(
        "POST", "/vocab/add",
        engine::ToJson(AddVocabRequest{std::move(word), meaningFa.value_or(""), example.value_or("")}), ct);
}

engine::Task<VocabList> ApiClient::GetVocabList(engine::CancellationToken ct) {
    return Send<VocabList>("GET", "/vocab/list", std::nullopt, ct);
}

engine::Task<VocabDue> ApiClient::GetDueVocab(int limit, engine::CancellationToken ct) {
    // A limit of 20 asks for "/vocab/due?limit=20"; the query is part of the path, so it also
    // appears in a failure message.
    return Send<VocabDue>("GET", "/vocab/due?limit=" + std::to_string(limit), std::nullopt, ct);
}

engine::Task<VocabCard> ApiClient::ReviewVocab(int wordId, int quality, engine::CancellationToken ct) {
    return Send<VocabCard>("POST", "/vocab/review", engine::ToJson(VocabReviewRequest{wordId, quality}), ct);
}

engine::Task<StartPaymentResponse> ApiClient::StartZarinpal(std::string productId,
                                                            engine::CancellationToken ct) {
    return Send<StartPaymentResponse>("POST", "/payments/zarinpal/start",
                                      engine::ToJson(StartPaymentRequest{std::move(productId)}), ct);
}

engine::Task<OrderStatus> ApiClient::GetOrder(int orderId, engine::CancellationToken ct) {
    // One call gives one reading of the order; a caller waiting for a payment to settle has to ask
    // again.
    return Send<OrderStatus>("GET", "/payments/orders/" + std::to_string(orderId), std::nullopt, ct);
}

engine::Task<LearnerState> ApiClient::GetLearnerState(engine::CancellationToken ct) {
    return Send<LearnerState>("GET", "/learner/state", std::nullopt, ct);
}

engine::Task<LearnerState> ApiClient::SaveProfile(std::string ageGroup, std::string goal,
                                                  std::string selfLevel, engine::CancellationToken ct) {
    return Send<LearnerState>(
        "PUT", "/learner/profile",
        engine::ToJson(ProfileRequest{std::move(ageGroup), std::move(goal), std::move(selfLevel)}), ct);
}

engine::Task<LearnerState> ApiClient::EndSession(SessionEndRequest req, engine::CancellationToken ct) {
    return Send<LearnerState>("POST", "/learner/session-summary", engine::ToJson(req), ct);
}

}  // namespace tutor
