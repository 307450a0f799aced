// Telling the causes of a failed request apart from the status and the server's stable code, and reading
// how long the server asks to wait.
#include <gtest/gtest.h>

#include "backend/FailureCause.h"

using namespace tutor;

TEST(FailureCause, FromStatusAndServerCode) {
    struct Case {
        int status;
        const char* body;
        FailureCause cause;
    } cases[] = {
        {0, "", FailureCause::NoConnection},
        {400, R"({"error":"invalid_phone","message":"expected an Iranian mobile number"})",
         FailureCause::InvalidPhone},
        {429, R"({"error":"too_many_requests","retry_after":40})", FailureCause::TooManyRequests},
        {429, "slow down", FailureCause::TooManyRequests},  // a proxy's limit without our code
        {400, R"({"error":"wrong_code"})", FailureCause::WrongCode},
        {400, R"({"error":"code_expired","message":"request a new code"})", FailureCause::CodeExpired},
        {400, R"({"error":"no_code"})", FailureCause::NoCode},
        {429, R"({"error":"too_many_attempts"})", FailureCause::CodeLocked},
        {500, R"({"error":"internal error"})", FailureCause::ServerError},
        {502, "<html>Bad Gateway</html>", FailureCause::ServerError},
        {503, "", FailureCause::ServerError},
        // Unknown: the English of a message is never read, nor a code of another field or type.
        {400, R"({"error":"bad path"})", FailureCause::Unknown},
        {400, "invalid_phone", FailureCause::Unknown},
        {400, R"({"message":"invalid_phone"})", FailureCause::Unknown},
        {400, R"({"error":42})", FailureCause::Unknown},
        {404, R"({"error":"not found"})", FailureCause::Unknown},
        {400, R"(["invalid_phone"])", FailureCause::Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyFailure(c.status, ServerErrorCode(c.body)), c.cause) << c.status << " " << c.body;
}

TEST(FailureCause, RetryAfterFromTheHeaderOrTheAnswer) {
    struct Case {
        std::optional<std::string> header;
        const char* body;
        std::optional<int> seconds;
    } cases[] = {
        {"40", "", 40},
        {"40", R"({"retry_after":90})", 40},  // the header wins
        {std::nullopt, R"({"error":"too_many_requests","retry_after":90})", 90},
        {"Wed, 21 Oct 2026 07:28:00 GMT", R"({"retry_after":90})", 90},
        {"Wed, 21 Oct 2026 07:28:00 GMT", "", std::nullopt},
        {"-5", "", std::nullopt},
        {"12abc", "", std::nullopt},
        {std::nullopt, R"({"retry_after":0})", std::nullopt},
        {std::nullopt, "not json", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RetryAfterSeconds(c.header, c.body), c.seconds)
            << c.header.value_or("(none)") << " " << c.body;
}
