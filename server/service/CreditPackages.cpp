/*
 * Keeps the fixed price list, finds a package in it by product id and works out the minutes it
 * buys.
 */
#include "server/service/CreditPackages.h"

#include <cmath>

namespace velunora::server {

const std::vector<CreditPackage>& CreditPackages() {
    static const std::vector<CreditPackage> packages{
        {"credits_240", 99000, 240},
        {"credits_480", 179000, 480},
        {"credits_960", 329000, 960},
    };
    return packages;
}

const CreditPackage* FindCreditPackage(std::string_view productId) {
    for (const auto& p : CreditPackages())
        if (p.ProductId == productId) return &p;
    // An unknown id gives null; a found pointer stays valid because the list is static.
    return nullptr;
}

wire::PackageInfo PackageRecord(const CreditPackage& package, double creditsPerMinute) {
    // Rounded down so as not to promise a partial minute: 240 credits at 7 a minute are 34.3,
    // shown as 34. The price must be above zero.
    return {package.ProductId, package.PriceToman, package.Credits,
            static_cast<int>(std::floor(package.Credits / creditsPerMinute))};
}

}  // namespace velunora::server
