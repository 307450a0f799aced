// The desktop SMS reader over a spool folder laid out as velunora-server writes it.
#include "plugin/SmsConsent.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace tutor::plugin {
namespace {

class SmsConsentTest : public ::testing::Test {
  protected:
    void SetUp() override { SmsConsent::SetSpoolFolder(spool.Path()); }
    // The folder and the started state belong to SmsConsent itself, not to an object, so they are
    // reset here; otherwise the next test would begin with a running reader or a deleted folder.
    void TearDown() override {
        SmsConsent::stop(nullptr);
        SmsConsent::SetSpoolFolder({});
    }
    velunora::testing::TempDir spool;
};

TEST_F(SmsConsentTest, OffersTheNewestMessageAfterStartOnce) {
    spool.Write("sms-1000-0.txt", "old code 111111");
    ASSERT_TRUE(SmsConsent::start(nullptr));
    EXPECT_EQ(SmsConsent::take(), std::nullopt) << "a message from before start is not offered";

    spool.Write("sms-2000-1.txt", "code 222222");
    spool.Write("sms-2000-2.txt", "code 333333");  // same millisecond, later in sequence
    spool.Write(".sms-3000-3.txt.tmp", "half written");
    spool.Write("notes.txt", "not a message");
    // Both names carry the time 2000, so the sequence number decides and 2 beats 1. The temporary
    // file does not win with its 3000, as its name is not that of a finished message.
    EXPECT_EQ(SmsConsent::take(), "code 333333");
    EXPECT_EQ(SmsConsent::take(), std::nullopt) << "taken once; the older unread one is passed over";

    // As text "10000" would sort before "2000" and this message would look old.
    spool.Write("sms-10000-4.txt", "code 444444");  // more digits: compared as numbers
    EXPECT_EQ(SmsConsent::take(), "code 444444");
}

TEST_F(SmsConsentTest, NothingBeforeStartOrAfterStop) {
    spool.Write("sms-5000-0.txt", "code 1");
    EXPECT_EQ(SmsConsent::take(), std::nullopt);
    ASSERT_TRUE(SmsConsent::start(nullptr));
    SmsConsent::stop(nullptr);
    spool.Write("sms-6000-1.txt", "code 2");
    EXPECT_EQ(SmsConsent::take(), std::nullopt);
}

TEST_F(SmsConsentTest, SpoolFolderMayAppearAfterStart) {
    // The folder is set but not there yet. The write after start creates it, so take has to look
    // afresh.
    SmsConsent::SetSpoolFolder(spool / "later");
    ASSERT_TRUE(SmsConsent::start(nullptr));
    spool.Write("later/sms-7000-0.txt", "code 7");
    EXPECT_EQ(SmsConsent::take(), "code 7");
}

TEST_F(SmsConsentTest, StartWithoutSpoolFolderFails) {
    SmsConsent::SetSpoolFolder({});
    // No folder set at all is an error, unlike a folder that is merely missing, and the reader
    // stays stopped.
    EXPECT_THROW(SmsConsent::start(nullptr), std::runtime_error);
    EXPECT_EQ(SmsConsent::take(), std::nullopt);
}

}  // namespace
}  // namespace tutor::plugin
