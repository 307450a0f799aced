/*
 * Sells credit packages: Start records an order and returns a payment page, Callback finds the
 * order again by its authority and has Settle close it, and Order reports status and balance to
 * the learner. The gateway pointer selects the route: when set, the real gateway names the
 * authority and verifies payments; when null, the development page stands in. Calls to the gateway
 * are made between store transactions, never inside one.
 */
#include "server/service/ShopService.h"

#include <charconv>

#include "engine/core/Log.h"
#include "server/http/HttpError.h"
#include "server/service/CreditPackages.h"
#include "server/service/GatewayPage.h"
#include "server/service/Ledger.h"
#include "server/service/Metrics.h"
#include "server/service/PaymentGateway.h"
#include "server/service/SecureRandom.h"
#include "server/service/Store.h"

namespace velunora::server {

// The store and the gateway are kept by reference and by pointer, not owned, so both must outlive
// this object.
ShopService::ShopService(Store& store, Clock clock, double creditsPerMinute, bool devGateway,
                         PaymentGateway* gateway)
    : store(store),
      clock(std::move(clock)),
      creditsPerMinute(creditsPerMinute),
      devGateway(devGateway),
      gateway(gateway) {}

// Either one is enough. When both are present the real gateway wins: Start uses it and GatewayPage
// refuses.
void ShopService::RequireGateway() const {
    if (!devGateway && gateway == nullptr)
        throw http::HttpError(503, "payment_unavailable: no payment gateway is configured");
}

std::vector<wire::PackageInfo> ShopService::Packages() const {
    std::vector<wire::PackageInfo> packages;
    for (const auto& p : CreditPackages())
        packages.push_back(PackageRecord(p, creditsPerMinute));
    return packages;
}

wire::StartPaymentResponse ShopService::Start(std::int64_t learner, const wire::StartPaymentRequest& request,
                                              const std::string& publicUrl) {
    const CreditPackage* package = FindCreditPackage(request.product_id);
    if (package == nullptr) throw http::HttpError(400, "invalid product_id: no such package");
    RequireGateway();
    // 16 bytes give 32 hex characters. On the development route this stays the order's authority
    // for good.
    std::string authority = RandomHex(16);
    std::int64_t now = clock();
    // Committed before the gateway is asked, because the request carries the order's id.
    std::int64_t id = store.Write([&](StoreTx& tx) {
        return tx.InsertOrder(
            {learner, package->ProductId, package->Credits, package->PriceToman, authority, now});
    });
    if (gateway == nullptr)
        return {static_cast<int>(id), publicUrl + std::string(GatewayPath) + "?authority=" + authority,
                package->Credits};

    // The gateway names the order's authority; until it has, the order holds a reference of its own.
    try {
        authority = gateway->Request({id, package->PriceToman,
                                      "Velunora: " + std::to_string(package->Credits) + " credits",
                                      publicUrl + std::string(CallbackPath)});
    } catch (const std::exception& error) {
        engine::Log::Warning(std::string("payment: ") + error.what());
        // Removes the order that was just inserted, as no payment page exists for it. The
        // gateway's own message goes to the log; the client gets a general one.
        store.Write([&](StoreTx& tx) { tx.DeleteOrder(id); });
        throw http::HttpError(503, "payment_unavailable", "the payment gateway did not take the order");
    }
    // Callback looks orders up by authority, so the gateway's value must be stored before the
    // browser is sent to pay.
    store.Write([&](StoreTx& tx) { tx.SetOrderAuthority(id, authority); });
    return {static_cast<int>(id), gateway->StartPayUrl(authority), package->Credits};
}

std::string ShopService::GatewayPage(std::string_view authority) {
    if (!devGateway || gateway != nullptr)
        throw http::HttpError(503, "payment_unavailable: the development gateway is not served");
    // An empty authority counts as no match, without asking the store.
    auto row = authority.empty() ? std::nullopt
                                 : store.Read([&](StoreTx& tx) { return tx.OrderByAuthority(authority); });
    if (!row) throw http::HttpError(404, "no such order");
    GatewayOrder order{row->Id, std::string(authority), row->PriceToman, row->Credits, row->Status};
    return GatewayPageHtml(order, std::string(CallbackPath));
}

std::string ShopService::Callback(std::string_view authority, std::string_view gatewayStatus) {
    RequireGateway();
    if (authority.empty()) throw http::HttpError(400, "missing Authority");
    auto found = store.Read([&](StoreTx& tx) { return tx.OrderByAuthority(authority); });
    if (!found) throw http::HttpError(404, "no such order");
    const OrderRow& order = *found;
    std::string status = order.Status;
    // A settled order skips all of this and returns its stored status, so reloading the callback
    // address neither verifies nor credits again.
    if (status == "open") {
        if (gatewayStatus != "OK") {
            status = Settle(order.Id, false);
        } else if (gateway == nullptr) {
            status = Settle(order.Id, true);
        } else {
            // Outside any transaction: the gateway may take seconds. Concurrent callbacks may all verify;
            // Settle lets only the first of them credit.
            switch (gateway->Verify(order.PriceToman, std::string(authority))) {
                case PaymentGateway::Verdict::Paid:
                    status = Settle(order.Id, true);
                    break;
                case PaymentGateway::Verdict::NotPaid:
                    status = Settle(order.Id, false);
                    break;
                case PaymentGateway::Verdict::Unknown:
                    // Status is still "open" and the order is untouched, so a later callback can
                    // verify it again.
                    Metrics::Process().Payment("unknown");
                    break;
            }
        }
    }
    return std::string(AppReturnUrl) + "?order_id=" + std::to_string(order.Id) + "&status=" + status;
}

std::string ShopService::Settle(std::int64_t order, bool paid) {
    // Read once, so that the settlement and the ledger entry carry the same time.
    std::int64_t now = clock();
    return store.Write([&](StoreTx& tx) {
        // Only the writer that moves the order out of "open" credits it: once per order, however many
        // callbacks arrive at however many processes.
        bool settledNow = tx.SettleOrder(order, paid ? "paid" : "failed", now);
        // Read after the attempt to settle, so a caller that came second gets the status the first
        // one wrote: a failing callback after a successful one still returns "paid".
        auto row = tx.OrderById(order);
        if (!row) throw http::HttpError(404, "no such order");
        if (settledNow && paid)
            Ledger::Credit(tx, row->Learner, row->Credits, "payment", "order " + std::to_string(order), now);
        // Counted only by the call that settled the order, so repeated callbacks don't inflate the
        // metric.
        if (settledNow) Metrics::Process().Payment(paid ? "paid" : "failed");
        return row->Status;
    });
}

wire::OrderStatus ShopService::Order(std::int64_t learner, std::string_view idText) {
    std::int64_t id = 0;
    auto [end, ec] = std::from_chars(idText.data(), idText.data() + idText.size(), id);
    // The whole text must be a number that fits: "12abc", an empty id and an overflowing one get
    // the same 404 as an unknown order.
    if (ec != std::errc() || end != idText.data() + idText.size())
        throw http::HttpError(404, "no such order");
    return store.Read([&](StoreTx& tx) {
        // The lookup takes the learner as well as the id, and the balance is read in the same
        // transaction as the order.
        auto order = tx.OrderOf(learner, id);
        if (!order) throw http::HttpError(404, "no such order");
        return wire::OrderStatus{order->Status, order->Credits, Ledger::Balance(tx, learner)};
    });
}

}  // namespace velunora::server
