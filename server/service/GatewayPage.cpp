/*
 * Builds the test payment page as a single HTML string. The order's status selects the middle
 * part, either a form with two buttons or a line on the outcome, which is then set into a fixed
 * frame. Strings taken from the arguments go through Escape, and numbers are written in Persian
 * digits.
 */
#include "server/service/GatewayPage.h"

namespace velunora::server {
namespace {

// Only hex references and digits reach the page, but escape anyway: it is HTML.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Works byte by byte, which suits UTF-8: the bytes of a multi-byte character never equal
        // these ASCII signs. Quotes matter because the results stand inside attribute values.
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string PersianDigits(const std::string& ascii) {
    static const char* const Digits[] = {"۰", "۱", "۲", "۳", "۴", "۵", "۶", "۷", "۸", "۹"};
    std::string out;
    for (char c : ascii)
        out += (c >= '0' && c <= '9') ? Digits[c - '0'] : std::string(1, c);
    return out;
}

}  // namespace

std::string PersianAmount(long long value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Puts a separator wherever a multiple of three digits remains: in "179000" at i = 3, with
        // three left. The test on i prevents a leading one.
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += "٬";
        grouped += digits[i];
    }
    // Digits are translated last, because a Persian digit takes two bytes and would upset the
    // count above.
    return (value < 0 ? "-" : "") + PersianDigits(grouped);
}

std::string GatewayPageHtml(const GatewayOrder& order, const std::string& callbackPath) {
    std::string body;
    if (order.Status == "open") {
        // The browser sends Authority together with the Status of the button pressed, OK or NOK. A
        // GET form replaces the query of its action, so callbackPath should carry none.
        body = "<form method=\"get\" action=\"" + Escape(callbackPath) +
               "\">\n"
               "<input type=\"hidden\" name=\"Authority\" value=\"" +
               Escape(order.Authority) +
               "\">\n"
               "<button class=\"pay\" type=\"submit\" name=\"Status\" value=\"OK\">پرداخت</button>\n"
               "<button class=\"cancel\" type=\"submit\" name=\"Status\" value=\"NOK\">انصراف</button>\n"
               "</form>\n";
    } else {
        // Any status other than "open" and "paid" is shown as cancelled. The link returns to the
        // app through its own URL scheme and does not call the callback.
        std::string outcome = order.Status == "paid" ? "این سفارش پرداخت شده است." : "این سفارش لغو شده است.";
        body = "<p>" + outcome + "</p>\n<p><a href=\"velunora://payment\">بازگشت به برنامه</a></p>\n";
    }
    // The body goes in as it is, since its variable parts were escaped above.
    return "<!doctype html>\n<html lang=\"fa\" dir=\"rtl\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>درگاه پرداخت آزمایشی</title>\n"
           "<style>body{font-family:Vazirmatn,Tahoma,sans-serif;background:#f4f6f8;margin:0;padding:24px}"
           "main{max-width:420px;margin:auto;background:#fff;border-radius:16px;padding:24px}"
           "button{font:inherit;font-size:18px;padding:12px 24px;border:0;border-radius:12px;margin:8px 0 0 "
           "8px}"
           ".pay{background:#0a7d5a;color:#fff}.cancel{background:#e4e7eb}.note{color:#666;font-size:14px}"
           "</style>\n</head>\n<body>\n<main>\n<h1>درگاه پرداخت آزمایشی</h1>\n"
           "<p>سفارش شمارهٔ " +
           PersianDigits(std::to_string(order.Id)) +
           "</p>\n"
           "<p>مبلغ: " +
           PersianAmount(order.PriceToman) +
           " تومان</p>\n"
           "<p>اعتبار: " +
           PersianAmount(order.Credits) + "</p>\n" + body +
           "<p class=\"note\">این درگاه فقط برای آزمایش است و پولی "
           "جابه‌جا "
           "نمی‌شود.</p>\n"
           "</main>\n</body>\n</html>\n";
}

}  // namespace velunora::server
