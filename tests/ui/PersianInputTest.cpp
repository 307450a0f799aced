// Typed Persian in the kit's input field: shown shaped and in visual order, aligned right, the caret
// beside the character it follows in typing order and taps that put it where the learner points;
// English stays as typed, left aligned. The field's text stays in typing order throughout.
#include <gtest/gtest.h>

#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "tests/ui/UiTestFixture.h"
#include "ui/Persian.h"
#include "ui/UiKit.h"

using namespace tutor;
using engine::TextAnchor;

namespace {

class PersianInputTest : public UiTestFixture {
  protected:
    PersianInputTest() {
        field = UiKit::Input(root, "");
        UiKit::Pin(&field->rectTransform(), 0.5f, 0.5f, 300, 48);
        text = field->textComponent();
        field->ActivateInputField();
        ui.ForceLayout();
    }
    void Type(std::string_view s) {
        field->OnTextInput(s);
        ui.ForceLayout();
    }
    // The glyphs of the shown line, left to right.
    const std::vector<engine::PlacedGlyph>& Glyphs() { return text->Layout().glyphs; }
    float Left() { return Glyphs().front().x; }
    float Right() { return Glyphs().back().x + Glyphs().back().advance; }

    engine::InputField* field = nullptr;
    engine::Text* text = nullptr;
};

}  // namespace

TEST_F(PersianInputTest, PersianIsShownShapedRightToLeftWithTheCaretAtItsEnd) {
    Type("سلام");
    EXPECT_EQ(field->text(), "سلام");
    EXPECT_EQ(text->text(), Persian::ToVisual(std::string("سلام")));
    EXPECT_NE(text->text(), "سلام");
    EXPECT_EQ(text->alignment, TextAnchor::MiddleRight);
    // The word ends at its left: that is where the caret waits for the next letter.
    EXPECT_NEAR(field->caretX(), Left(), 0.01);
    field->OnKey(engine::Key::Home);
    EXPECT_NEAR(field->caretX(), Right(), 0.01);
    // In a right-to-left line the left arrow goes on through the text.
    field->OnKey(engine::Key::Left);
    EXPECT_EQ(field->caretPosition(), 1);
    field->OnKey(engine::Key::Right);
    EXPECT_EQ(field->caretPosition(), 0);
}

TEST_F(PersianInputTest, AnEnglishWordInsidePersianKeepsItsOwnOrder) {
    Type("من Sara");
    // "Sara" reads left to right at the left end of the line; after its "a" comes the caret.
    const std::string shown = text->text();
    EXPECT_EQ(shown.substr(0, 4), "Sara");
    EXPECT_NEAR(field->caretX(), Glyphs()[3].x + Glyphs()[3].advance, 0.01);
    Type(" هستم");
    EXPECT_EQ(field->text(), "من Sara هستم");
    EXPECT_NEAR(field->caretX(), Left(), 0.01);
}

TEST_F(PersianInputTest, ATapPutsTheCaretOnTheSideOfTheCharacterItHits) {
    Type("سلام");
    // Tapping the right half of the rightmost character (the first one typed) puts the caret before it.
    const auto& first = Glyphs().back();
    field->SetCaretPosition(4);
    engine::PointerEventData tap;
    tap.position = ui.ScreenRect(text->rectTransform()).Center();
    const float x = first.x + first.advance * 0.9f;
    const engine::Rect r = text->rectTransform().rect();
    const engine::Rect world = text->rectTransform().WorldRect();
    // The canvas is at reference size: canvas units are pixels.
    tap.position.x = world.x + (x - r.x);
    field->OnPointerDown(tap);
    EXPECT_EQ(field->caretPosition(), 0);
    // Past the left end of a right-to-left line is its end.
    tap.position.x = world.x + (Left() - r.x) - 5;
    field->OnPointerDown(tap);
    EXPECT_EQ(field->caretPosition(), 4);
}

TEST_F(PersianInputTest, EnglishStaysAsTypedAndLeftAligned) {
    Type("I like tea");
    EXPECT_EQ(text->text(), "I like tea");
    EXPECT_EQ(text->alignment, TextAnchor::MiddleLeft);
    EXPECT_NEAR(field->caretX(), Right(), 0.01);
    field->OnKey(engine::Key::Left);
    EXPECT_EQ(field->caretPosition(), 9);
    // Deleting the Persian of a mixed line brings the left alignment back.
    field->SetText("");
    Type("چای");
    EXPECT_EQ(text->alignment, TextAnchor::MiddleRight);
    field->SetText("tea");
    EXPECT_EQ(text->alignment, TextAnchor::MiddleLeft);
}

TEST_F(PersianInputTest, ALongPersianLineScrollsToKeepTheCaretInView) {
    std::string line;
    for (int i = 0; i < 12; ++i)
        line += "سلام دوست من ";
    Type(line);
    ui.Update(0.016f);
    // The caret is at the left end of an overflowing right-aligned line: the text moved right.
    EXPECT_LT(text->horizontalScroll(), 0);
    const float shownCaret = field->caretX() - text->horizontalScroll();
    const engine::Rect r = text->rectTransform().rect();
    EXPECT_GE(shownCaret, r.x - 0.5f);
    EXPECT_LE(shownCaret, r.xMax());
}
