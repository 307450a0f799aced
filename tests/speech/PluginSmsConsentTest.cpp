// The bridge to the desktop SMS reader reads its failures as values, as the login screen expects.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "speech/Plugin.h"
#include "tests/support/TempDir.h"

namespace tutor {
namespace {

TEST(PluginSmsConsent, ReadsTheSpoolAndTurnsFailuresIntoValues) {
    engine::LogCapture log;
    PluginSmsConsent::SetSpoolFolder({});
    EXPECT_FALSE(PluginSmsConsent::start(nullptr));
    EXPECT_TRUE(log.Contains("sms consent: no SMS spool folder is set"));
    EXPECT_EQ(PluginSmsConsent::take(), std::nullopt);
    PluginSmsConsent::stop(nullptr);

    velunora::testing::TempDir spool;
    PluginSmsConsent::SetSpoolFolder(spool.Path());
    ASSERT_TRUE(PluginSmsConsent::start(nullptr));
    spool.Write("sms-1700000000000-0.txt", "Velunora code: 482913");
    EXPECT_EQ(PluginSmsConsent::take(), "Velunora code: 482913");
    PluginSmsConsent::stop(nullptr);
    PluginSmsConsent::SetSpoolFolder({});
}

}  // namespace
}  // namespace tutor
