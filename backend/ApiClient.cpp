#include "backend/ApiClient.h"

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
    if (json) request.SetBody(*json, "application/json");
    Authorize(request);
    return request;
}

void ApiClient::Authorize(engine::HttpRequest& request) const {
    if (!Token.empty()) request.SetHeader("Authorization", "Bearer " + Token);
}

void ApiClient::Logout() {
    Token.clear();
    store.Delete(TokenKey);
}

template <typename T>
engine::Task<T> ApiClient::Send(std::string method, std::string path, std::optional<std::string> json) {
    engine::HttpRequest request = Build(method, path, json);
    co_await request.WaitAsync();
    if (request.StatusCode() == 402) throw InsufficientCreditsException();
    if (!request.Succeeded())
        throw std::runtime_error(SendFailure(method, path, request.StatusCode(), request.Text()));
    co_return engine::FromJson<T>(request.Text());
}

template <typename ListRecord>
engine::Task<decltype(ListRecord::items)> ApiClient::FetchList(std::string path) {
    engine::HttpRequest request = Build("GET", path);
    co_await request.WaitAsync();
    if (!request.Succeeded())
        throw std::runtime_error("GET " + path + " failed (" + std::to_string(request.StatusCode()) + ")");
    co_return engine::FromJson<ListRecord>("{\"items\":" + request.Text() + "}").items;
}

engine::Task<OtpResponse> ApiClient::RequestOtp(std::string phone) {
    return Send<OtpResponse>("POST", "/auth/request-otp", engine::ToJson(OtpRequest{std::move(phone)}));
}

engine::Task<LoginResponse> ApiClient::VerifyOtp(std::string phone, std::string code) {
    // NOTE: the body is built before the co_await: g++ 12 destroys temporaries of a co_await expression
    // twice.
    std::string body = engine::ToJson(VerifyRequest{std::move(phone), std::move(code)});
    LoginResponse login = co_await Send<LoginResponse>("POST", "/auth/verify-otp", std::move(body));
    Token = login.token;
    store.Set(TokenKey, Token);
    co_return login;
}

engine::Task<WalletResponse> ApiClient::GetWallet() {
    return Send<WalletResponse>("GET", "/wallet");
}

engine::Task<std::vector<ScenarioInfo>> ApiClient::GetScenarios() {
    return FetchList<ScenarioList>("/scenarios");
}
engine::Task<std::vector<PackageInfo>> ApiClient::GetPackages() {
    return FetchList<PackageList>("/packages");
}
engine::Task<std::vector<TutorCharacter>> ApiClient::GetCharacters() {
    return FetchList<TutorCharacterList>("/characters");
}

engine::Task<UnlockResponse> ApiClient::UnlockCharacter(std::string id) {
    return Send<UnlockResponse>("POST", "/characters/" + id + "/unlock", std::string("{}"));
}

engine::Task<LookupResponse> ApiClient::Lookup(std::string word, std::optional<std::string> context) {
    return Send<LookupResponse>("POST", "/vocab/lookup",
                                engine::ToJson(LookupRequest{std::move(word), context.value_or("")}));
}

engine::Task<VocabCard> ApiClient::AddVocab(std::string word, std::optional<std::string> meaningFa,
                                            std::optional<std::string> example) {
    return Send<VocabCard>(
        "POST", "/vocab/add",
        engine::ToJson(AddVocabRequest{std::move(word), meaningFa.value_or(""), example.value_or("")}));
}

engine::Task<VocabList> ApiClient::GetVocabList() {
    return Send<VocabList>("GET", "/vocab/list");
}

engine::Task<VocabDue> ApiClient::GetDueVocab(int limit) {
    return Send<VocabDue>("GET", "/vocab/due?limit=" + std::to_string(limit));
}

engine::Task<VocabCard> ApiClient::ReviewVocab(int wordId, int quality) {
    return Send<VocabCard>("POST", "/vocab/review", engine::ToJson(VocabReviewRequest{wordId, quality}));
}

engine::Task<StartPaymentResponse> ApiClient::StartZarinpal(std::string productId) {
    return Send<StartPaymentResponse>("POST", "/payments/zarinpal/start",
                                      engine::ToJson(StartPaymentRequest{std::move(productId)}));
}

engine::Task<OrderStatus> ApiClient::GetOrder(int orderId) {
    return Send<OrderStatus>("GET", "/payments/orders/" + std::to_string(orderId));
}

engine::Task<LearnerState> ApiClient::GetLearnerState() {
    return Send<LearnerState>("GET", "/learner/state");
}

engine::Task<LearnerState> ApiClient::SaveProfile(std::string ageGroup, std::string goal,
                                                  std::string selfLevel) {
    return Send<LearnerState>(
        "PUT", "/learner/profile",
        engine::ToJson(ProfileRequest{std::move(ageGroup), std::move(goal), std::move(selfLevel)}));
}

engine::Task<LearnerState> ApiClient::EndSession(SessionEndRequest req) {
    return Send<LearnerState>("POST", "/learner/session-summary", engine::ToJson(req));
}

}  // namespace tutor
