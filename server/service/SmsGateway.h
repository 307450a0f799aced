// The SMS provider's one-time-code API: a POST of the receptor, the template name and the code as its
// token (form fields), with the API key in the path ("BASE/KEY/verify/lookup.json") or in an "apikey"
// header ("BASE/verify/lookup.json"). Success is a JSON answer whose return.status is 200. A provider
// error (5xx) or a time-out is tried again after a growing pause; a refusal (4xx, or a return.status
// that is not 200) is not. The key never appears in a log line or an error text.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "server/outbound/OutboundHttp.h"
#include "server/service/SmsSender.h"

namespace velunora::server {

struct SmsGatewayOptions {
    std::string BaseUrl;  // e.g. "https://api.provider.example/v1"
    std::string Key;
    std::string Template = "velunora-login";
    bool KeyInHeader = false;
    std::chrono::milliseconds Timeout{5000};  // per try
    int Tries = 3;
    std::chrono::milliseconds FirstBackoff{250};  // doubled after each failed try
    std::filesystem::path CaFile;                 // https: trust only this CA
};

class SmsGateway final : public SmsSender {
  public:
    // Throws std::invalid_argument for a base URL it cannot use or an empty key or template.
    explicit SmsGateway(SmsGatewayOptions options);

    void SendCode(const std::string& phone, const std::string& code) override;

  private:
    SmsGatewayOptions options;
    OutboundUrl base;
};

}  // namespace velunora::server
