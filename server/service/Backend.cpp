/*
 * Builds the services from the configuration and maps HTTP paths to them. A typical handler
 * resolves the bearer token to a learner id, parses the JSON body into a wire record, calls one
 * service and turns the returned record into a JSON reply. Failures leave the handlers as
 * exceptions, with HttpError carrying the status. The services share one store, and the ones that
 * need the tutor or the payment gateway borrow it from Backend. The public URL can still change
 * after construction, so it is read and written under its own mutex.
 */
#include "server/service/Backend.h"

#include "server/glossary/Glossary.h"
#include "server/http/HttpError.h"
#include "server/http/StaticFiles.h"
#include "server/service/SecretFile.h"
#include "server/service/SmsGateway.h"
#include "server/service/SmsSpool.h"
#include "server/service/StoreFactory.h"
#include "server/tutor/Scenarios.h"

namespace velunora::server {
namespace {

using http::Request;
using http::Response;

// Parsing the text and fitting it to T both happen inside the try, so malformed JSON and a
// JsonError from the conversion are answered alike, with status 400 and the parser's message.
// Other exceptions pass through unchanged.
template <typename T>
T Body(const Request& request) {
    try {
        // U+0000 would cut stored text short wherever it is read as a C string.
        return engine::FromJsonValue<T>(engine::ParseJson(request.Body(), engine::NulInStrings::Refused));
    } catch (const engine::JsonError& error) {
        throw http::HttpError(400, std::string("invalid body: ") + error.what());
    }
}

template <typename T>
Response Reply(const T& record) {
    return Response::Text(200, engine::ToJson(record), "application/json");
}

// The provider's API when one is configured, else the development spool.
std::unique_ptr<SmsSender> MakeSmsSender(const ServerConfig& config) {
    if (config.SmsGatewayUrl.empty())
        return std::make_unique<SmsSpool>(config.SmsSpool, std::chrono::milliseconds(config.SmsDelayMs));
    SmsGatewayOptions options;
    options.BaseUrl = config.SmsGatewayUrl;
    options.Key = ReadSecretFile(config.SmsKeyFile);
    options.Template = config.SmsTemplate;
    options.KeyInHeader = config.SmsKeyInHeader;
    options.Timeout = std::chrono::milliseconds(config.SmsTimeoutMs);
    // The constructor reports unusable options as std::invalid_argument. It is rethrown with the
    // name of the command-line option in front, as one of the exception types the Backend
    // constructor documents. Errors from reading the key file arise before this try and keep their
    // own text.
    try {
        return std::make_unique<SmsGateway>(std::move(options));
    } catch (const std::invalid_argument& error) {
        throw std::runtime_error(std::string("--sms-gateway: ") + error.what());
    }
}

// The gateway's v4 API when a merchant id is configured; none otherwise.
std::unique_ptr<PaymentGateway> MakePaymentGateway(const ServerConfig& config) {
    // The null pointer travels on: Backend hands payments.get() to ShopService, which has to cope
    // with having no gateway.
    if (config.PaymentMerchantFile.empty()) return nullptr;
    PaymentGatewayOptions options;
    options.MerchantId = ReadSecretFile(config.PaymentMerchantFile);
    options.Sandbox = config.PaymentSandbox;
    options.ApiBase = config.PaymentApi;
    options.Timeout = std::chrono::milliseconds(config.PaymentTimeoutMs);
    try {
        return std::make_unique<PaymentGateway>(std::move(options));
    } catch (const std::invalid_argument& error) {
        throw std::runtime_error(std::string("--payment-merchant-file: ") + error.what());
    }
}

}  // namespace

// Members are initialised in the order the header declares them, whatever the order of this list.
// The services take references to the store, sender, tutor and catalogue, and the shop a pointer
// to the gateway, so those must stay declared before their users; destruction then runs the other
// way round. The parameter is called tutorPtr because one named tutor would hide the member, and
// *tutor would dereference a pointer already moved from.
Backend::Backend(const ServerConfig& config, std::unique_ptr<ITutor> tutorPtr, Clock clock)
    : config(config),
      store(OpenStore(config)),
      sms(MakeSmsSender(config)),
      catalogue(CharacterCatalogue::Load(config.Characters, config.CreditsPerMinute)),
      packs(PackManifest::Load(config.Packs)),
      tutor(std::move(tutorPtr)),
      auth(*store, *sms, clock, config.FreeCredits, config.Auth),
      learners(*store, *tutor, clock, config.CreditsPerMinute),
      vocab(*store, Glossary::Builtin(), clock),
      payments(MakePaymentGateway(config)),
      shop(*store, clock, config.CreditsPerMinute, config.Dev, payments.get()),
      characters(*store, catalogue, clock),
      chat(*store, *tutor, clock, config.CreditsPerMinute, std::chrono::milliseconds(config.ReplyDelayMs)),
      publicUrl(config.PublicUrl) {}

// A configured URL wins and the argument is then dropped; otherwise each call replaces the
// previous value.
void Backend::SetPublicUrl(std::string url) {
    std::lock_guard lock(publicUrlMutex);
    if (config.PublicUrl.empty()) publicUrl = std::move(url);
}

// Returns a copy made while the lock is held, so the caller's string is unaffected by a later
// SetPublicUrl.
std::string Backend::PublicUrl(const Request& request) {
    std::lock_guard lock(publicUrlMutex);
    if (!publicUrl.empty()) return publicUrl;
    // Only in the moment between listening and SetPublicUrl: the address the app used is as good.
    return "http://" + request.Header("Host").value_or(config.Host + ":" + std::to_string(config.Port));
}

std::string Backend::ClientAddress(const Request& request) const {
    if (!config.TrustProxy) return request.RemoteAddress();
    // The rightmost entry is the one our proxy added; the ones before it are whatever the client claimed.
    std::string forwarded = request.Header("X-Forwarded-For").value_or("");
    std::size_t comma = forwarded.rfind(',');
    std::string last = forwarded.substr(comma == std::string::npos ? 0 : comma + 1);
    // An entry of blanks only is handled too: find_first_not_of gives npos, which erases
    // everything, and on the empty string npos + 1 wraps to 0, a valid position for the second
    // erase.
    last.erase(0, last.find_first_not_of(" \t"));
    last.erase(last.find_last_not_of(" \t") + 1);
    // Checks length and characters only; it does not parse an address. Something like "[::1]"
    // fails because of the brackets, and the request is then counted under the peer's address.
    bool address = !last.empty() && last.size() <= 45 &&
                   last.find_first_not_of("0123456789abcdefABCDEF.:") == std::string::npos;
    return address ? last : request.RemoteAddress();
}

// Returns only for a valid session and throws 401 otherwise, so handlers need no check of their
// own. Authenticate also keeps the session alive, so a call whose result is ignored still counts
// as use.
std::int64_t Backend::Learner(const Request& request) {
    auto token = request.BearerToken();
    if (!token) throw http::HttpError(401, "unauthorized: sign in first");
    auto learner = auth.Authenticate(*token);
    if (!learner) throw http::HttpError(401, "unauthorized: the session is not valid, sign in again");
    return *learner;
}

http::Router Backend::Routes() {
    http::Router r;

    r.Post("/auth/request-otp", [this](const Request& q) {
        std::string code = auth.RequestCode(Body<wire::OtpRequest>(q).phone, ClientAddress(q));
        // The code is echoed to the app only in development mode; otherwise the field is an empty
        // string and the SMS is the only way to learn it.
        return Reply(wire::OtpResponse{true, config.Dev ? code : ""});
    });
    r.Post("/auth/verify-otp", [this](const Request& q) {
        auto request = Body<wire::VerifyRequest>(q);
        auto login = auth.VerifyCode(request.phone, request.code, ClientAddress(q));
        return Reply(wire::LoginResponse{login.Token, login.IsNew});
    });
    r.Post("/auth/logout", [this](const Request& q) {
        auto token = q.BearerToken();
        // Does not go through Learner: Logout itself tells whether the token had a session, and a
        // missing token gets the same 401 as an unknown one.
        if (!token || !auth.Logout(*token))
            throw http::HttpError(401, "unauthorized: the session is not valid");
        return Response::Text(200, R"({"signed_out":true})", "application/json");
    });

    r.Get("/wallet", [this](const Request& q) { return Reply(learners.Wallet(Learner(q))); });
    r.Get("/learner/state", [this](const Request& q) { return Reply(learners.State(Learner(q))); });
    r.Put("/learner/profile", [this](const Request& q) {
        // Resolved in its own statement because C++ leaves the order of evaluating function
        // arguments open. Written inside the call, a request with neither a session nor a valid
        // body could get 400 instead of 401. The handlers below that need both a learner id and a
        // body do the same.
        auto learner = Learner(q);
        return Reply(learners.SaveProfile(learner, Body<wire::ProfileRequest>(q)));
    });
    r.Post("/learner/session-summary", [this](const Request& q) {
        auto learner = Learner(q);
        return Reply(learners.EndSession(learner, Body<wire::SessionEndRequest>(q)));
    });

    r.Get("/scenarios", [this](const Request& q) {
        // Called for its 401 alone; the list is the same for every learner.
        Learner(q);
        std::vector<wire::ScenarioInfo> list;
        for (const auto& s : Scenarios())
            list.push_back({s.id, s.title_en, s.title_fa, s.min_level, s.minutes});
        return Reply(list);
    });

    r.Post("/chat/stream", [this](const Request& q) {
        auto learner = Learner(q);
        // The service builds the Response itself, so it is not wrapped in Reply.
        return chat.Stream(learner, Body<wire::ChatRequest>(q));
    });

    r.Post("/vocab/lookup", [this](const Request& q) {
        Learner(q);
        return Reply(vocab.Lookup(Body<wire::LookupRequest>(q)));
    });
    r.Post("/vocab/add", [this](const Request& q) {
        auto learner = Learner(q);
        return Reply(vocab.Add(learner, Body<wire::AddVocabRequest>(q)));
    });
    r.Get("/vocab/list", [this](const Request& q) { return Reply(vocab.List(Learner(q))); });
    r.Get("/vocab/due", [this](const Request& q) { return Reply(vocab.Due(Learner(q), q.Query("limit"))); });
    r.Post("/vocab/review", [this](const Request& q) {
        auto learner = Learner(q);
        return Reply(vocab.Review(learner, Body<wire::VocabReviewRequest>(q)));
    });

    r.Get("/packages", [this](const Request& q) {
        Learner(q);
        return Reply(shop.Packages());
    });
    r.Post("/payments/zarinpal/start", [this](const Request& q) {
        auto learner = Learner(q);
        return Reply(shop.Start(learner, Body<wire::StartPaymentRequest>(q), PublicUrl(q)));
    });
    // Asks for no session: a browser opening the page sends no bearer token, so the authority in
    // the query is all the shop gets. A missing one arrives as an empty string.
    r.Get(ShopService::GatewayPath, [this](const Request& q) {
        auto page = shop.GatewayPage(q.Query("authority").value_or(""));
        return Response::Text(200, std::move(page), "text/html; charset=utf-8")
            .SetHeader("Cache-Control", "no-store");
    });
    // The query names are capitalised here, unlike "authority" above. The redirect is marked
    // no-store so that a repeated visit reaches the shop again instead of a cached answer.
    r.Get(ShopService::CallbackPath, [this](const Request& q) {
        auto target = shop.Callback(q.Query("Authority").value_or(""), q.Query("Status").value_or(""));
        return Response(302).SetHeader("Location", std::move(target)).SetHeader("Cache-Control", "no-store");
    });
    r.Get("/payments/orders/{id}",
          [this](const Request& q) { return Reply(shop.Order(Learner(q), q.Param("id"))); });

    r.Get("/characters", [this](const Request& q) { return Reply(characters.List(Learner(q))); });
    r.Post("/characters/{id}/unlock",
           [this](const Request& q) { return Reply(characters.Unlock(Learner(q), q.Param("id"))); });
    r.Get("/characters/{id}/file",
          [this](const Request& q) { return characters.File(Learner(q), q.Param("id"), q); });
    // The one character route without a session check; the others pass through Learner.
    r.Get("/characters/{id}/thumb", [this](const Request& q) { return characters.Thumb(q.Param("id"), q); });

    r.Get("/models/manifest",
          [this](const Request&) { return Response::Text(200, packs.Body(), "application/json"); });
    r.Get("/models/packs/{name}", [this](const Request& q) {
        // The name from the path serves only as a lookup key; the file sent is the path the
        // manifest returns for it.
        const auto* archive = packs.Archive(q.Param("name"));
        if (archive == nullptr) throw http::HttpError(404, "no such pack");
        return http::StaticFiles::ServeFile(q, *archive, "application/zip");
    });
    return r;
}

}  // namespace velunora::server
