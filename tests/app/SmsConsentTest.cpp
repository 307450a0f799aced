// Finding the one-time code in an SMS: digits of the three scripts, runs that are too long, codes glued
// to letters, and texts without a code.
#include <gtest/gtest.h>

#include "app/SmsConsent.h"

using tutor::SmsConsent;

TEST(SmsConsentTest, ExtractCode) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::string> code;
    };
    const Case cases[] = {
        {"ASCII digits", "Your code: 123456", "123456"},
        {"Persian digits", "کد ورود شما: ۴۸۲۹۱۷", "482917"},
        {"Arabic-Indic digits", "الرمز ٣٠٥٦٢١", "305621"},
        {"mixed scripts", "code ۱2٣4۵6", "123456"},
        {"seven digits, then the code", "ref 1234567, code 654321", "654321"},
        {"only a seven-digit run", "ref 1234567", std::nullopt},
        {"five digits", "12345", std::nullopt},
        {"right after a letter", "code:A123456B", "123456"},
        {"first of two codes", "111111 or 222222", "111111"},
        {"at the very end", "کد ۹۸۷۶۵۴", "987654"},
        {"Persian digits make the run too long", "12345۶7", std::nullopt},
        {"digits split by a blank", "123 456", std::nullopt},
        {"empty", "", std::nullopt},
        {"bytes that are not UTF-8", "\xFF\xFE 246810 \xC3", "246810"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SmsConsent::ExtractCode(c.text), c.code);
    }
}
