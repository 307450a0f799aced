// The murmur: its length rule, determinism per text, the fades and the level.
#include "speech/BabbleTts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace tutor {
namespace {

// Calls the murmur generator directly and through its engine interface, and pins the clip's
// length, samples and level. The direct tests use the static Murmur as the reference, and the last
// test compares SynthesizeAsync with it, so what is proved of one holds for the other on that
// text.
TEST(BabbleTts, LengthFollowsTheTextWithinItsClamp) {
    struct Case {
        const char* name;
        std::string text;
        int samples;
    };
    // The rule behind the numbers is 1040 samples, or 65 ms, per UTF-16 unit. Twenty units give
    // 20800, while 200 would give 208000 and are cut to 128000. The emoji takes four bytes but two
    // units, so 14 + 2 = 16 units give 16640.
    const Case cases[] = {
        {"empty", "", 11200},                                                              // 0.7 s
        {"short", "Hi", 11200},                                                            // 0.13 s clamps up
        {"twenty characters", std::string(20, 'a'), 20800},                                // 1.3 s
        {"Persian counts characters, not bytes", "سلام دوست من", 12480},                   // 12 units, 0.78 s
        {"outside the BMP counts two", std::string(14, 'a') + "\xf0\x9f\x98\x80", 16640},  // 16 units
        {"two hundred characters", std::string(200, 'x'), 128000},  // 8 s, the upper clamp
    };
    for (const Case& c : cases) {
        auto clip = BabbleTts::Murmur(c.text);
        EXPECT_EQ(clip->Samples(), c.samples) << c.name;
        EXPECT_EQ(clip->Frequency(), BabbleTts::Rate) << c.name;
        EXPECT_EQ(clip->Channels(), 1) << c.name;
        EXPECT_EQ(clip->Name(), "babble") << c.name;
    }
}

TEST(BabbleTts, SameTextSameMurmurOtherTextOther) {
    auto a = BabbleTts::Murmur("Nice to meet you.");
    auto b = BabbleTts::Murmur("Nice to meet you.");
    auto c = BabbleTts::Murmur("Nice to meet you!");
    // Both texts have 17 characters. Equal lengths are required first, because the range
    // comparison below would also report a difference for clips of unequal size.
    ASSERT_EQ(a->Samples(), c->Samples());
    EXPECT_TRUE(std::ranges::equal(a->Data(), b->Data()));
    EXPECT_FALSE(std::ranges::equal(a->Data(), c->Data()));
}

TEST(BabbleTts, FadesInAndOutAndStaysQuiet) {
    // Empty text still yields the shortest clip, 11200 samples, so there is room for both fades.
    auto clip = BabbleTts::Murmur("");
    auto data = clip->Data();
    EXPECT_EQ(data.front(), 0.0f);
    // Within the last millisecond the fade is below 0.02, and |v| never exceeds 1.
    for (std::size_t i = data.size() - 16; i < data.size(); ++i)
        EXPECT_LT(std::abs(data[i]), 0.02f * 0.9f + 1e-6f) << i;
    float peak = 0;
    for (float s : data)
        peak = std::max(peak, std::abs(s));
    EXPECT_LE(peak, 0.9f);
    EXPECT_GT(peak, 0.05f) << "it is audible";
}

TEST(BabbleTts, SynthesizeCompletesAtOnce) {
    BabbleTts tts;
    engine::CancellationSource cancelled;
    // The token is cancelled before the call, so an engine that looked at it could not deliver the
    // clip.
    cancelled.Cancel();
    auto task = tts.SynthesizeAsync("Hello there", VoiceProfile{.Speed = 3}, cancelled.Token());
    ASSERT_TRUE(task.IsDone()) << "no await: the murmur is computed on the caller's thread";
    auto clip = task.Result();
    EXPECT_TRUE(std::ranges::equal(clip->Data(), BabbleTts::Murmur("Hello there")->Data()))
        << "voice and cancellation are ignored";
}

}  // namespace
}  // namespace tutor
