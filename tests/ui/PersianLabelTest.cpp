// Persian labels: alignment flipping, the renderer's wrap switched off for Persian, and the wrapping
// thresholds (8 units, width + 1.5, 96 %), re-layout on assignment and on resizes of half a unit or more,
// padding, line feeds, and labels that are inactive or have no text component.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/io/Utf16.h"
#include "engine/ui/Text.h"
#include "tests/ui/UiTestFixture.h"
#include "ui/FontAdvances.h"
#include "ui/Fonts.h"
#include "ui/Persian.h"
#include "ui/PersianLabel.h"

using namespace tutor;
using engine::HorizontalWrapMode;
using engine::TextAnchor;

namespace {

const std::string Sentence = "سلام دوست خوبم امروز";

class PersianLabelTest : public UiTestFixture {
  protected:
    PersianLabel* Make(float width, TextAnchor anchor = TextAnchor::UpperLeft) {
        node = root->AddChild("Label");
        node->SetSizeDelta({width, 40});
        text = node->AddComponent<engine::Text>();
        text->SetFont(Fonts::Weight(400));
        text->SetFontSize(15);
        text->alignment = anchor;
        label = node->AddComponent<PersianLabel>();
        return label;
    }
    // Width of the sentence drawn on one line with the label's font.
    static float OneLineWidth(const std::string& s) {
        return Persian::Measure(engine::Utf16::FromUtf8(Persian::ToVisual(s)),
                                FontAdvances(*Fonts::Weight(400), 15));
    }
    static int Lines(const std::string& s) {
        return 1 + static_cast<int>(std::count(s.begin(), s.end(), '\n'));
    }

    engine::RectTransform* node = nullptr;
    engine::Text* text = nullptr;
    PersianLabel* label = nullptr;
};

}  // namespace

TEST(PersianLabelAnchors, RightAndLeft) {
    struct Case {
        TextAnchor in, right, left;
    } cases[] = {
        {TextAnchor::UpperLeft, TextAnchor::UpperRight, TextAnchor::UpperLeft},
        {TextAnchor::MiddleLeft, TextAnchor::MiddleRight, TextAnchor::MiddleLeft},
        {TextAnchor::LowerLeft, TextAnchor::LowerRight, TextAnchor::LowerLeft},
        {TextAnchor::UpperRight, TextAnchor::UpperRight, TextAnchor::UpperLeft},
        {TextAnchor::MiddleRight, TextAnchor::MiddleRight, TextAnchor::MiddleLeft},
        {TextAnchor::LowerRight, TextAnchor::LowerRight, TextAnchor::LowerLeft},
        {TextAnchor::UpperCenter, TextAnchor::UpperCenter, TextAnchor::UpperCenter},
        {TextAnchor::MiddleCenter, TextAnchor::MiddleCenter, TextAnchor::MiddleCenter},
        {TextAnchor::LowerCenter, TextAnchor::LowerCenter, TextAnchor::LowerCenter},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(PersianLabel::Right(k.in), k.right) << int(k.in);
        EXPECT_EQ(PersianLabel::Left(k.in), k.left) << int(k.in);
    }
}

TEST_F(PersianLabelTest, PersianIsShapedRightAlignedAndNotWrappedByTheRenderer) {
    Make(300)->SetValue("سلام");
    EXPECT_EQ(text->text(), "\uFEE1\uFEFC\uFEB3");
    EXPECT_EQ(text->alignment, TextAnchor::UpperRight);
    EXPECT_EQ(text->horizontalOverflow(), HorizontalWrapMode::Overflow);
    EXPECT_EQ(label->Value(), "سلام");
}

TEST_F(PersianLabelTest, LeftToRightTextIsShownAsItIsAndLeftAligned) {
    Make(300, TextAnchor::MiddleRight)->SetValue("Hello (world) 42");
    EXPECT_EQ(text->text(), "Hello (world) 42");
    EXPECT_EQ(text->alignment, TextAnchor::MiddleLeft);
    EXPECT_EQ(text->horizontalOverflow(), HorizontalWrapMode::Wrap);  // the renderer still wraps it

    // Enabling the label already showed its empty text left-aligned, so the anchor is set again once
    // KeepAnchor is on.
    Make(300);
    label->KeepAnchor = true;
    text->alignment = TextAnchor::MiddleRight;
    label->SetValue("۱۲۳");  // Persian digits alone read left to right
    EXPECT_EQ(text->text(), "۱۲۳");
    EXPECT_EQ(text->alignment, TextAnchor::MiddleRight);

    // KeepAnchor does not stop a Persian text from turning a left anchor right.
    Make(300, TextAnchor::LowerLeft);
    label->KeepAnchor = true;
    label->SetValue("سلام");
    EXPECT_EQ(text->alignment, TextAnchor::LowerRight);
}

TEST_F(PersianLabelTest, WrappingThresholds) {
    const float w = OneLineWidth(Sentence);
    ASSERT_GT(w, 40);
    struct Case {
        const char* name;
        float width;
        bool noWrap;
        float padding;
        bool broken;
    } cases[] = {
        {"fits", w + 10, false, 0, false},
        {"fits within the slack", w - 1.4f, false, 0, false},
        {"just beyond the slack", w - 1.6f, false, 0, true},
        {"much narrower", w / 2, false, 0, true},
        {"padding counts twice", w + 10, false, 6, true},
        {"no wrap", w / 2, true, 0, false},
        {"eight units or less never wraps", 8, false, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Make(k.width);
        label->NoWrap = k.noWrap;
        label->Padding = k.padding;
        label->SetValue(Sentence);
        EXPECT_EQ(Lines(text->text()) > 1, k.broken) << text->text();
        if (!k.broken) {
            EXPECT_EQ(text->text(), Persian::ToVisual(Sentence));
        }
    }
}

TEST_F(PersianLabelTest, BrokenLinesUseNinetySixPercentOfTheWidth) {
    const float w = OneLineWidth(Sentence);
    Make(w - 2);
    label->SetValue(Sentence);
    const FontAdvances advances(*Fonts::Weight(400), 15);
    EXPECT_EQ(text->text(), engine::Utf16::ToUtf8(Persian::Layout(engine::Utf16::FromUtf8(Sentence), advances,
                                                                  (w - 2) * 0.96f)));
}

TEST_F(PersianLabelTest, LineFeedsAlwaysBreak) {
    Make(1000)->SetValue("سلام\nخوبی");
    EXPECT_EQ(text->text(), Persian::ToVisual("سلام") + "\n" + Persian::ToVisual("خوبی"));
    Make(4)->SetValue("سلام\nخوبی");  // too narrow to wrap: one visual line, the feed reordered with it
    EXPECT_EQ(text->text(), Persian::ToVisual("سلام\nخوبی"));
}

TEST_F(PersianLabelTest, ReassigningRefreshesButSmallResizesDoNot) {
    Make(200)->SetValue("سلام");
    const std::string shown = text->text();
    text->SetText("stale");
    label->SetValue("سلام");  // same text: still laid out again
    EXPECT_EQ(text->text(), shown);

    text->SetText("stale");
    node->SetSizeDelta({200.4f, 40});
    EXPECT_EQ(text->text(), "stale");
    node->SetSizeDelta({200.9f, 40});  // 0.5 or more from the width of the last layout
    EXPECT_EQ(text->text(), shown);
}

TEST_F(PersianLabelTest, InactiveLabelCatchesUpWhenEnabled) {
    Make(200);
    node->SetActive(false);
    label->SetValue("سلام");
    EXPECT_EQ(text->text(), "");
    node->SetActive(true);
    EXPECT_EQ(text->text(), Persian::ToVisual("سلام"));

    label->SetEnabled(false);
    label->SetValue("Hello");
    EXPECT_EQ(text->text(), Persian::ToVisual("سلام"));
    label->SetEnabled(true);
    EXPECT_EQ(text->text(), "Hello");
}

TEST_F(PersianLabelTest, WithoutATextComponentNothingHappens) {
    auto* lone = root->AddChild("Lonely")->AddComponent<PersianLabel>();
    lone->SetValue("سلام");
    EXPECT_EQ(lone->T(), nullptr);
    EXPECT_EQ(lone->Value(), "سلام");
}
