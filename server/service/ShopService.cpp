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
#include "server/service/Storage.h"

namespace velunora::server {

ShopService::ShopService(Storage& storage, Clock clock, double creditsPerMinute, bool devGateway,
                         PaymentGateway* gateway)
    : storage(storage),
      clock(std::move(clock)),
      creditsPerMinute(creditsPerMinute),
      devGateway(devGateway),
      gateway(gateway) {}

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
    std::string authority = RandomHex(16);
    std::int64_t now = clock();
    std::int64_t id = storage.Write([&](Sql& sql) {
        sql.Prepare(
               "INSERT INTO orders (learner_id, product_id, credits, price_toman, authority, created_at) "
               "VALUES (?, ?, ?, ?, ?, ?)")
            .BindInt64(1, learner)
            .BindText(2, package->ProductId)
            .BindInt64(3, package->Credits)
            .BindInt64(4, package->PriceToman)
            .BindText(5, authority)
            .BindInt64(6, now)
            .Run();
        return sql.LastInsertRowId();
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
        storage.Write(
            [&](Sql& sql) { sql.Prepare("DELETE FROM orders WHERE id = ?").BindInt64(1, id).Run(); });
        throw http::HttpError(503, "payment_unavailable", "the payment gateway did not take the order");
    }
    storage.Write([&](Sql& sql) {
        sql.Prepare("UPDATE orders SET authority = ? WHERE id = ?")
            .BindText(1, authority)
            .BindInt64(2, id)
            .Run();
    });
    return {static_cast<int>(id), gateway->StartPayUrl(authority), package->Credits};
}

std::string ShopService::GatewayPage(std::string_view authority) {
    if (!devGateway || gateway != nullptr)
        throw http::HttpError(503, "payment_unavailable: the development gateway is not served");
    GatewayOrder order = storage.Read([&](Sql& sql) {
        auto& row = sql.Prepare("SELECT id, price_toman, credits, status FROM orders WHERE authority = ?");
        if (authority.empty() || !row.BindText(1, authority).Step())
            throw http::HttpError(404, "no such order");
        return GatewayOrder{row.Int64(0), std::string(authority), row.Int(1), row.Int(2), row.Text(3)};
    });
    return GatewayPageHtml(order, std::string(CallbackPath));
}

std::string ShopService::Callback(std::string_view authority, std::string_view gatewayStatus) {
    RequireGateway();
    if (authority.empty()) throw http::HttpError(400, "missing Authority");
    struct Found {
        std::int64_t id;
        int price;
        std::string status;
    };
    Found order = storage.Read([&](Sql& sql) {
        auto& row = sql.Prepare("SELECT id, price_toman, status FROM orders WHERE authority = ?");
        if (!row.BindText(1, authority).Step()) throw http::HttpError(404, "no such order");
        return Found{row.Int64(0), row.Int(1), row.Text(2)};
    });
    std::string status = order.status;
    if (status == "open") {
        if (gatewayStatus != "OK") {
            status = Settle(order.id, false);
        } else if (gateway == nullptr) {
            status = Settle(order.id, true);
        } else {
            // Outside any transaction: the gateway may take seconds. Concurrent callbacks may all verify;
            // Settle lets only the first of them credit.
            switch (gateway->Verify(order.price, std::string(authority))) {
                case PaymentGateway::Verdict::Paid:
                    status = Settle(order.id, true);
                    break;
                case PaymentGateway::Verdict::NotPaid:
                    status = Settle(order.id, false);
                    break;
                case PaymentGateway::Verdict::Unknown:
                    Metrics::Process().Payment("unknown");
                    break;
            }
        }
    }
    return std::string(AppReturnUrl) + "?order_id=" + std::to_string(order.id) + "&status=" + status;
}

std::string ShopService::Settle(std::int64_t order, bool paid) {
    std::int64_t now = clock();
    return storage.Write([&](Sql& sql) {
        // The status guard makes the update (and so the credit) happen at most once per order.
        sql.Prepare("UPDATE orders SET status = ?, settled_at = ? WHERE id = ? AND status = 'open'")
            .BindText(1, paid ? "paid" : "failed")
            .BindInt64(2, now)
            .BindInt64(3, order)
            .Run();
        bool settledNow = sql.Changes() == 1;
        auto& row = sql.Prepare("SELECT learner_id, credits, status FROM orders WHERE id = ?");
        row.BindInt64(1, order).Step();
        std::int64_t learner = row.Int64(0);
        int credits = row.Int(1);
        std::string status = row.Text(2);
        if (settledNow && paid)
            Ledger::Credit(sql, learner, credits, "payment", "order " + std::to_string(order), now);
        if (settledNow) Metrics::Process().Payment(paid ? "paid" : "failed");
        return status;
    });
}

wire::OrderStatus ShopService::Order(std::int64_t learner, std::string_view idText) {
    std::int64_t id = 0;
    auto [end, ec] = std::from_chars(idText.data(), idText.data() + idText.size(), id);
    if (ec != std::errc() || end != idText.data() + idText.size())
        throw http::HttpError(404, "no such order");
    return storage.Read([&](Sql& sql) {
        auto& row = sql.Prepare("SELECT status, credits FROM orders WHERE id = ? AND learner_id = ?");
        if (!row.BindInt64(1, id).BindInt64(2, learner).Step()) throw http::HttpError(404, "no such order");
        wire::OrderStatus status{row.Text(0), row.Int(1), 0};
        status.balance = Ledger::Balance(sql, learner);
        return status;
    });
}

}  // namespace velunora::server
