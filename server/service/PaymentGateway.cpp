/*
 * Talks to the payment gateway over JSON posts and reduces its answers to an authority, a URL or a
 * verdict. Request registers an order and gives the authority; StartPayUrl builds the browser's
 * address from it; Verify later asks whether that authority was paid. Both calls share Post for
 * transport and AnswerCode for reading the result. Request reports failure by throwing, whereas
 * Verify turns a transport failure into Unknown.
 */
#include "server/service/PaymentGateway.h"

#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"

namespace velunora::server {
namespace {

// An integer field of an object member of the answer ("data", "code"), if there is one. The gateway sends
// "data" and "errors" as objects or as empty arrays, depending on the outcome.
std::optional<nlohmann::json> Field(const nlohmann::json& answer, const char* member, const char* name) {
    // A body that failed to parse arrives as a discarded value, which is not an object, so it ends
    // here as "no field".
    if (!answer.is_object()) return std::nullopt;
    auto part = answer.find(member);
    if (part == answer.end() || !part->is_object()) return std::nullopt;
    auto field = part->find(name);
    if (field == part->end()) return std::nullopt;
    return *field;
}

// data.code of the answer, or errors.code when the gateway refused; 0 when there is neither.
int AnswerCode(const nlohmann::json& answer) {
    // "data" is tried first; when it is an empty array or its code is not an integer, the loop
    // moves on to "errors".
    for (const char* member : {"data", "errors"}) {
        auto code = Field(answer, member, "code");
        if (code && code->is_number_integer()) return code->get<int>();
    }
    return 0;
}

}  // namespace

PaymentGateway::PaymentGateway(PaymentGatewayOptions o)
    : options(std::move(o)),
      base(OutboundUrl::Parse(!options.ApiBase.empty() ? options.ApiBase
                              : options.Sandbox        ? "https://sandbox.zarinpal.com"
                                                       : "https://payment.zarinpal.com")) {
    if (options.MerchantId.empty()) throw std::invalid_argument("the merchant id is empty");
}

OutboundReply PaymentGateway::Post(const std::string& path, const std::string& json) {
    OutboundRequest request;
    // A path in the configured base is kept as a prefix of each API path.
    request.Target = base.Path + path;
    request.ContentType = "application/json";
    request.Body = json;
    request.Timeout = options.Timeout;
    request.CaFile = options.CaFile;
    return PostOutbound(base, request);
}

std::string PaymentGateway::Request(const Order& order) {
    nlohmann::json body = {{"merchant_id", options.MerchantId},
                           {"amount", order.AmountToman},
                           {"currency", "IRT"},
                           {"description", order.Description},
                           {"callback_url", order.CallbackUrl},
                           {"metadata", {{"order_id", std::to_string(order.Id)}}}};
    OutboundReply reply;
    try {
        reply = Post("/pg/v4/payment/request.json", body.dump());
    } catch (const OutboundError& error) {
        throw std::runtime_error(std::string("the gateway did not answer: ") + error.what());
    }
    // The false argument turns parse exceptions off, so malformed JSON yields code 0 and is
    // refused below like any other bad answer.
    auto answer = nlohmann::json::parse(reply.Body, nullptr, false);
    int code = AnswerCode(answer);
    // A missing authority becomes JSON null, which fails the string test below before its text is
    // read.
    auto authority = Field(answer, "data", "authority").value_or(nlohmann::json());
    // Registration accepts 100 alone; 101 counts as success only in Verify.
    if (code != 100 || !authority.is_string() || authority.get<std::string>().empty())
        throw std::runtime_error("the gateway refused the order (status " + std::to_string(reply.Status) +
                                 ", code " + std::to_string(code) + ")");
    return authority.get<std::string>();
}

std::string PaymentGateway::StartPayUrl(const std::string& authority) const {
    std::string host = (base.Tls ? "https://" : "http://") + base.Host;
    // The port is written only when it differs from the scheme's default: https on 8443 gets
    // ":8443", https on 443 gets nothing.
    if (base.Port != (base.Tls ? 443 : 80)) host += ":" + std::to_string(base.Port);
    return host + base.Path + "/pg/StartPay/" + authority;
}

PaymentGateway::Verdict PaymentGateway::Verify(int amountToman, const std::string& authority) {
    nlohmann::json body = {
        {"merchant_id", options.MerchantId}, {"amount", amountToman}, {"authority", authority}};
    OutboundReply reply;
    try {
        reply = Post("/pg/v4/payment/verify.json", body.dump());
    } catch (const OutboundError& error) {
        engine::Log::Warning(std::string("payment: verify did not answer: ") + error.what());
        return Verdict::Unknown;
    }
    // A server error says nothing about the payment, so it is sorted out before the body is read
    // and leaves the outcome open.
    if (reply.Status >= 500) {
        engine::Log::Warning("payment: verify failed with status " + std::to_string(reply.Status));
        return Verdict::Unknown;
    }
    // Below status 500 the code in the body decides, whatever the status; a body without a
    // readable code gives 0 and ends as NotPaid.
    int code = AnswerCode(nlohmann::json::parse(reply.Body, nullptr, false));
    if (code == 100 || code == 101) return Verdict::Paid;
    engine::Log::Warning("payment: the gateway did not verify the payment (code " + std::to_string(code) +
                         ")");
    return Verdict::NotPaid;
}

}  // namespace velunora::server
