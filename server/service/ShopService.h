// The shop: credit packages, payment orders and the development payment gateway. An order is credited
// once, in the same transaction that marks it paid, however often the gateway calls back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/service/Clock.h"
#include "server/service/WireRecords.h"

namespace velunora::server {

class Storage;

class ShopService {
  public:
    static constexpr std::string_view GatewayPath = "/payments/zarinpal/gateway";
    static constexpr std::string_view CallbackPath = "/payments/zarinpal/callback";
    static constexpr std::string_view AppReturnUrl = "velunora://payment";

    // gatewayEnabled: the development gateway is served (--dev); without it no order can be started,
    // since no real gateway is connected yet.
    ShopService(Storage& storage, Clock clock, double creditsPerMinute, bool gatewayEnabled);

    std::vector<wire::PackageInfo> Packages() const;
    // Opens an order; payment_url is publicUrl + the gateway page. Throws HttpError 400 for an unknown
    // product, 503 without a gateway.
    wire::StartPaymentResponse Start(std::int64_t learner, const wire::StartPaymentRequest& request,
                                     const std::string& publicUrl);
    // The gateway page of the order with that reference; HttpError 404 when there is none.
    std::string GatewayPage(std::string_view authority);
    // The gateway's return: "OK" pays the order, anything else fails it, unless it is already settled.
    // Returns where to send the browser. HttpError 400/404 for a missing or unknown reference.
    std::string Callback(std::string_view authority, std::string_view status);
    // The order's state for its owner; HttpError 404 for anyone else and for an id that is not one.
    wire::OrderStatus Order(std::int64_t learner, std::string_view id);

  private:
    void RequireGateway() const;

    Storage& storage;
    Clock clock;
    double creditsPerMinute;
    bool gatewayEnabled;
};

}  // namespace velunora::server
