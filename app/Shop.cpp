// TutorApp: the shop's share that the conversation uses — the recommended package on the credits
// sheet.
// TODO: the shop screen, the payment in the browser and the pending-order check are still to be built.
#include "app/TutorApp.h"
#include "engine/core/Log.h"
#include "engine/ui/WeakRef.h"
#include "ui/PersianLabel.h"
#include "ui/Strings.h"

namespace tutor {

namespace {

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

void TutorApp::FillCreditsPackage(PersianLabel* name, PersianLabel* price) {
    Spawn(FillPackage(engines.api, name, price, Lifetime()), "packages");
}

}  // namespace tutor
