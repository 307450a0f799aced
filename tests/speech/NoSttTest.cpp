// The recogniser that hears nothing answers at once.
#include "speech/NoStt.h"

#include <gtest/gtest.h>

namespace tutor {
namespace {

TEST(NoStt, CompletesBeforeAnyAwaitWithNoText) {
    NoStt stt;
    auto task = stt.ListenAsync({});
    ASSERT_TRUE(task.IsDone());
    EXPECT_EQ(task.Result(), std::nullopt);
}

}  // namespace
}  // namespace tutor
