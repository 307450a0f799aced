// The development payment gateway's page: a plain Persian HTML page where the learner pays or cancels
// an order. It stands in for the real gateway's page and talks back through the same callback.
#pragma once

#include <string>

namespace velunora::server {

struct GatewayOrder {
    long long Id = 0;
    std::string Authority;  // the gateway's reference, carried back by the callback
    int PriceToman = 0;
    int Credits = 0;
    std::string Status;  // "open", "paid", "failed"
};

// The page for an order; an order already settled shows its outcome instead of the buttons.
std::string GatewayPageHtml(const GatewayOrder& order, const std::string& callbackPath);

// "179000" → "۱۷۹٬۰۰۰"
std::string PersianAmount(long long value);

}  // namespace velunora::server
