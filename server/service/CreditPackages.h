// The credit packages the shop sells, and how long each lasts at the configured price of a minute.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/service/WireRecords.h"

namespace velunora::server {

struct CreditPackage {
    std::string ProductId;
    int PriceToman = 0;
    int Credits = 0;
};

// The three packages, smallest first (the app recommends the second).
const std::vector<CreditPackage>& CreditPackages();
const CreditPackage* FindCreditPackage(std::string_view productId);

// The wire record, est_minutes being the whole minutes the credits buy.
wire::PackageInfo PackageRecord(const CreditPackage& package, double creditsPerMinute);

}  // namespace velunora::server
