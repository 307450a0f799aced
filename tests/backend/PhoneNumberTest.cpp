// Iranian mobile numbers in the ways learners type them (the app and the server read them alike).
#include <gtest/gtest.h>

#include "backend/PhoneNumber.h"

using namespace tutor;

TEST(PhoneNumber, AcceptsTheUsualWritingsOfOneNumber) {
    const char* same[] = {
        "09123456789",    "+989123456789",   "989123456789",
        "00989123456789", " 0912 345 6789 ", "+98 (912) 345-6789",
        "۰۹۱۲۳۴۵۶۷۸۹",  // Persian digits
        "٠٩١٢٣٤٥٦٧٨٩",  // Arabic-Indic digits
        "+۹۸۹۱۲۳۴۵۶۷۸۹",
        "۰۹۱۲ 345 ٦٧٨٩",  // mixed scripts
    };
    for (const char* text : same)
        EXPECT_EQ(NormalizeIranianMobile(text), "+989123456789") << text;
}

TEST(PhoneNumber, RejectsEverythingElse) {
    const char* bad[] = {
        "",
        "0912345678",    // one digit short
        "091234567890",  // one digit long
        "02123456789",   // a landline
        "+19123456789",  // another country
        "+0989123456789",
        "9123456789",  // no prefix
        "0912345678a",
        "09123456789#",
        "0912.345.6789",
        "+",
        "۰۹۱۲۳۴۵۶۷۸",  // Persian, one short
        "0912\xDB",    // a cut UTF-8 sequence
    };
    for (const char* text : bad)
        EXPECT_FALSE(NormalizeIranianMobile(text).has_value()) << text;
}
