// TutorApp: the shop ("Shop") — the backend's credit packages, an order paid on the gateway's page in the
// system browser, and the order's outcome asked for when the learner comes back to the app; also the
// recommended package on the conversation's credits sheet. The server keeps the balance and credits an
// order; the app only remembers which order it is waiting for.
#include <stdexcept>

#include "app/TutorApp.h"
#include "engine/core/Errors.h"
#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "engine/host/Host.h"
#include "engine/io/SettingsStore.h"
#include "engine/ui/WeakRef.h"
#include "ui/PersianLabel.h"
#include "ui/Strings.h"
#include "ui/Theme.h"
#include "ui/UiKit.h"

namespace tutor {

using engine::RectTransform;
using engine::TextAnchor;

namespace {

constexpr const char* kLoadFailed = "بسته‌ها بارگذاری نشد: ";
constexpr const char* kConnecting = "در حال اتصال به درگاه پرداخت…";
constexpr const char* kComeBack =
    "پس از پرداخت به برنامه برگرد؛ اعتبار خودکار اضافه می‌شود.";
constexpr const char* kGatewayFailed = "خطا در اتصال به درگاه: ";
constexpr const char* kNotPaid =
    "پرداخت انجام نشد. اگر مبلغی کسر شده، تا چند ساعت به حساب شما برمی‌گردد.";

// An order still open is asked about this often, this far apart (about nine seconds in all): long enough
// for the gateway's return to reach the server, short enough not to poll a page the learner abandoned.
constexpr int OrderChecks = 6;
constexpr double OrderCheckGapSeconds = 1.5;

// The labels belong to a sheet that may close before the packages arrive.
engine::Task<void> FillPackage(ApiClient* api, engine::WeakRef<PersianLabel> name,
                               engine::WeakRef<PersianLabel> price, engine::CancellationToken ct) {
    try {
        if (api == nullptr) co_return;
        std::vector<PackageInfo> packages = co_await api->GetPackages(ct);
        if (ct.IsCancellationRequested() || packages.empty()) co_return;
        const PackageInfo& p = packages.size() > 1 ? packages[1] : packages[0];
        if (PersianLabel* n = name.Get()) n->SetValue(Strings::T("credits.package", {{"n", p.est_minutes}}));
        if (PersianLabel* m = price.Get()) m->SetValue(Strings::Money(p.price_toman) + " تومان");
    } catch (const engine::OperationCanceled&) {
        throw;
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("packages: ") + e.what());
    }
}

}  // namespace

void TutorApp::BuildShop() {
    shell.shop = NewScreen("Shop", true);
    UiKit::Label(shell.shop, "افزایش اعتبار", TextStyle::Title, "text");
    UiKit::Label(
        shell.shop,
        "با اعتبار، با " + Strings::Tutor +
            " صحبت می‌کنی. هر بسته را انتخاب کن تا به درگاه پرداخت بروی.",
        TextStyle::Body, "text2");
    shop.shopStatus = UiKit::Label(shell.shop, "", TextStyle::Caption, "warningFg", 600);
    shop.shopStatus->rectTransform().name = "Status";
    shop.shopList = UiKit::ScrollList(shell.shop, nullptr, 12);
}

engine::Task<void> TutorApp::LoadShop(engine::CancellationToken ct) {
    UiKit::Clear(shop.shopList);
    shop.shopStatus->SetValue("");
    std::vector<PackageInfo> packages;
    try {
        packages = co_await engines.api->GetPackages(ct);
    } catch (const engine::OperationCanceled&) {
        throw;
    } catch (const std::exception& e) {
        ReportFailure(e, {.Flow = "packages", .Line = shop.shopStatus, .Prefix = kLoadFailed});
        co_return;
    }
    for (const PackageInfo& p : packages)
        PackageRow(p);
}

void TutorApp::PackageRow(const PackageInfo& pack) {
    RectTransform* row =
        UiKit::Box(shop.shopList, "surface", static_cast<float>(Theme::Radius().lg), "line", "Package");
    UiKit::HStack(row, 12, true, TextAnchor::MiddleCenter, UiKit::Pad(16));
    UiKit::TapArea(row, [this, pack] { Spawn(BuyZarinpal(pack, Lifetime()), "payment"); });

    UiKit::Tile(row, "ic_coins", "accentSoft", "accentFg", 48, 24);
    RectTransform* texts = UiKit::Obj("Texts", row);
    UiKit::VStack(texts, 0);
    UiKit::Size(texts, -1, -1, -1, 1);
    UiKit::Label(texts, Strings::T("credits.package", {{"n", pack.est_minutes}}), TextStyle::Body, "text",
                 700);
    UiKit::Label(texts, Strings::Fa(pack.credits) + " اعتبار", TextStyle::Caption, "text2");
    PersianLabel* price = UiKit::Label(row, Strings::Money(pack.price_toman) + " تومان", TextStyle::Body,
                                       "text", 700, TextAnchor::MiddleLeft);
    price->rectTransform().name = "Price";
}

engine::Task<void> TutorApp::BuyZarinpal(PackageInfo pack, engine::CancellationToken ct) {
    shop.shopStatus->SetValue(kConnecting);
    try {
        StartPaymentResponse order = co_await engines.api->StartZarinpal(pack.product_id, ct);
        // Only a web page goes to the browser; an order that cannot be paid is not waited for.
        if (!engine::Host::IsBrowserUrl(order.payment_url))
            throw std::runtime_error("the payment page is not a web address: " + order.payment_url);
        // Stored before the browser opens: the learner may pay and the app be gone before it hears back.
        Settings().SetInt(PendingOrderKey, order.order_id);
        Settings().Save();
        shop.shopStatus->SetValue(kComeBack);
        host->OpenUrl(order.payment_url);
    } catch (const engine::OperationCanceled&) {
        throw;
    } catch (const std::exception& e) {
        ReportFailure(e, {.Flow = "payment", .Line = shop.shopStatus, .Prefix = kGatewayFailed});
    }
}

void TutorApp::CheckPendingOrder() {
    Spawn(CheckPendingOrderAsync(Lifetime()), "order check");
}

engine::Task<void> TutorApp::CheckPendingOrderAsync(engine::CancellationToken ct) {
    const int id = static_cast<int>(Settings().GetInt(PendingOrderKey, 0));
    if (id == 0 || engines.api == nullptr || !engines.api->IsLoggedIn()) co_return;
    try {
        for (int check = 1; check <= OrderChecks; ++check) {
            const OrderStatus order = co_await engines.api->GetOrder(id, ct);
            if (order.status == "paid") {
                Settings().Delete(PendingOrderKey);
                Settings().Save();
                SetBalance(order.balance);
                shop.shopStatus->SetValue("پرداخت موفق بود. " + Strings::Fa(order.credits) +
                                          " اعتبار اضافه شد.");
                co_return;
            }
            if (order.status == "failed") {
                Settings().Delete(PendingOrderKey);
                Settings().Save();
                shop.shopStatus->SetValue(kNotPaid);
                co_return;
            }
            if (check < OrderChecks) co_await engine::Delay(OrderCheckGapSeconds, ct);
        }
        // Still open: the order stays stored and the next return to the app asks again.
    } catch (const engine::OperationCanceled&) {
        throw;
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("order check: ") + e.what());
    }
}

void TutorApp::FillCreditsPackage(PersianLabel* name, PersianLabel* price) {
    Spawn(FillPackage(engines.api, name, price, Lifetime()), "packages");
}

}  // namespace tutor
