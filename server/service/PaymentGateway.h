// The payment gateway's v4 API (payment/request.json, StartPay, payment/verify.json): an order is
// registered for an authority, the learner's browser pays on the gateway's StartPay page, and the
// payment is verified with the merchant id, the amount and the authority before anything is credited.
// Codes 100 (verified now) and 101 (verified before) both mean paid. Production or sandbox hosts; the
// merchant id never appears in a log line or an error text.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "server/outbound/OutboundHttp.h"

namespace velunora::server {

struct PaymentGatewayOptions {
    std::string MerchantId;
    bool Sandbox = false;
    std::string
        ApiBase;  // overrides the host: "https://payment.zarinpal.com" (sandbox: sandbox.zarinpal.com)
    std::chrono::milliseconds Timeout{10000};
    std::filesystem::path CaFile;  // https: trust only this CA
};

class PaymentGateway {
  public:
    // Throws std::invalid_argument for an empty merchant id or a base it cannot use.
    explicit PaymentGateway(PaymentGatewayOptions options);

    struct Order {
        std::int64_t Id = 0;
        int AmountToman = 0;
        std::string Description;
        std::string CallbackUrl;
    };
    // Registers the order; returns its authority. Throws std::runtime_error with the gateway's code.
    std::string Request(const Order& order);
    // Where the browser pays for that authority.
    std::string StartPayUrl(const std::string& authority) const;

    enum class Verdict : std::int32_t { Paid = 0, NotPaid = 1, Unknown = 2 };
    // Paid for 100 and 101; NotPaid for any other answer of the gateway; Unknown when it did not answer
    // (the order stays open and a later callback may settle it).
    Verdict Verify(int amountToman, const std::string& authority);

  private:
    OutboundReply Post(const std::string& path, const std::string& json);

    PaymentGatewayOptions options;
    OutboundUrl base;
};

}  // namespace velunora::server
