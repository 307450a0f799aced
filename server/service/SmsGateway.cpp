/*
 * Sends a login code by a form POST to the SMS provider and doesn't return until it is accepted or
 * given up. SendCode builds one request and repeats it unchanged; Read sorts each answer into
 * sent, refused or worth another try. Failure reaches the caller as a std::runtime_error with the
 * last reason.
 */
#include "server/service/SmsGateway.h"

#include <cctype>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"

namespace velunora::server {
namespace {

// application/x-www-form-urlencoded: unreserved bytes as they are, everything else as %XX.
std::string FormEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that isalnum gets a valid argument and the shift gives an index from 0 to 15. A
    // plus sign, byte 0x2B, becomes %2B; left bare, it would be read as a space in a form.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

enum class Verdict { Sent, Refused, TryAgain };

// What the provider's answer says: its return.status decides, the HTTP status when there is none.
Verdict Read(const OutboundReply& reply, std::string& why) {
    // With exceptions off, a body that isn't JSON yields a value that is no object, so the HTTP
    // status stands.
    auto json = nlohmann::json::parse(reply.Body, nullptr, false);
    int status = static_cast<int>(reply.Status);
    // Step by step: a pointer lookup throws on a part of the wrong kind, and this is outside input.
    if (json.is_object() && json.contains("return") && json["return"].is_object()) {
        auto ret = json["return"].find("status");
        if (ret != json["return"].end() && ret->is_number_integer()) status = ret->get<int>();
    }
    why = "status " + std::to_string(status);
    // Both must be 200: HTTP 200 with a return.status of 400 is a refusal.
    if (status == 200 && reply.Status == 200) return Verdict::Sent;
    if (status >= 500 || reply.Status >= 500) return Verdict::TryAgain;
    return Verdict::Refused;
}

}  // namespace

SmsGateway::SmsGateway(SmsGatewayOptions o)
    : options(std::move(o)), base(OutboundUrl::Parse(options.BaseUrl)) {
    if (options.Key.empty()) throw std::invalid_argument("the SMS provider's key is empty");
    if (options.Template.empty()) throw std::invalid_argument("the SMS template name is empty");
    // With no tries the loop would be skipped and the error would carry no reason.
    if (options.Tries < 1) options.Tries = 1;
}

void SmsGateway::SendCode(const std::string& phone, const std::string& code) {
    OutboundRequest request;
    request.Target =
        base.Path + (options.KeyInHeader ? "" : "/" + FormEncode(options.Key)) + "/verify/lookup.json";
    if (options.KeyInHeader) request.Headers.push_back({"apikey", options.Key});
    request.ContentType = "application/x-www-form-urlencoded";
    request.Body = "receptor=" + FormEncode(phone) + "&token=" + FormEncode(code) +
                   "&template=" + FormEncode(options.Template);
    request.Timeout = options.Timeout;
    request.CaFile = options.CaFile;

    auto backoff = options.FirstBackoff;
    std::string why;
    for (int attempt = 1; attempt <= options.Tries; ++attempt) {
        // Stays in force when PostOutbound throws, so a failed connection is tried again like a
        // server error.
        Verdict verdict = Verdict::TryAgain;
        try {
            verdict = Read(PostOutbound(base, request), why);
        } catch (const OutboundError& error) {
            why = error.what();  // names the step, never the target (which may hold the key)
        }
        if (verdict == Verdict::Sent) return;
        if (verdict == Verdict::Refused) break;
        // No wait after the last try. Three tries sleep twice on the calling thread, for the first
        // backoff and then double that.
        if (attempt < options.Tries) {
            engine::Log::Warning("sms: the provider failed (" + why + "), trying again");
            std::this_thread::sleep_for(backoff);
            backoff *= 2;
        }
    }
    throw std::runtime_error("sms: the provider did not send the code (" + why + ")");
}

}  // namespace velunora::server
