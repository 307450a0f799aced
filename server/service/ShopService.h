// The shop: credit packages, payment orders, and either the payment gateway's v4 API or the development
// gateway page. An order is credited once, in the same transaction that marks it paid, however often and
// however many at once the gateway's callbacks come.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/service/Clock.h"
#include "server/service/WireRecords.h"

namespace velunora::server {

class PaymentGateway;
class Store;

class ShopService {
  public:
    static constexpr std::string_view GatewayPath = "/payments/zarinpal/gateway";
    static constexpr std::string_view CallbackPath = "/payments/zarinpal/callback";
    static constexpr std::string_view AppReturnUrl = "velunora://payment";

    // gateway: the real gateway, when one is configured; otherwise devGateway serves the development page
    // (--dev), and without either no order can be started.
    ShopService(Store& store, Clock clock, double creditsPerMinute, bool devGateway,
                PaymentGateway* gateway = nullptr);

    std::vector<wire::PackageInfo> Packages() const;
    // Opens an order; payment_url is the gateway's StartPay page for it (the development page under
    // publicUrl). Throws HttpError 400 for an unknown product, 503 without a gateway or when the gateway
    // does not take the order.
    wire::StartPaymentResponse Start(std::int64_t learner, const wire::StartPaymentRequest& request,
                                     const std::string& publicUrl);
    // The development gateway page of the order with that reference; HttpError 404 when there is none,
    // 503 when the development gateway is not served.
    std::string GatewayPage(std::string_view authority);
    // The gateway's return: "OK" pays the order (once the real gateway has verified the payment),
    // anything else fails it, unless it is already settled; an order whose verification got no answer
    // stays open. Returns where to send the browser. HttpError 400/404 for a missing or unknown reference.
    std::string Callback(std::string_view authority, std::string_view status);
    // The order's state for its owner; HttpError 404 for anyone else and for an id that is not one.
    wire::OrderStatus Order(std::int64_t learner, std::string_view id);

  private:
    void RequireGateway() const;
    // Marks the open order paid (and credits it) or failed; the order's status as it then is.
    std::string Settle(std::int64_t order, bool paid);

    Store& store;
    Clock clock;
    double creditsPerMinute;
    bool devGateway;
    PaymentGateway* gateway;
};

}  // namespace velunora::server
