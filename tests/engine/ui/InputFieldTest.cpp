// Single-line editing: UTF-8 aware caret movement and deletion with English and Persian text, content
// types, paste, input-method composition, placeholder, focus and scrolling.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "tests/engine/ui/UiFixture.h"

namespace engine::test {
namespace {

// Drives a single-line input field through the event system, as a user would, and checks the
// stored text, the shown text and the caret. The fixture builds a box holding a text node and a
// placeholder, and records value changes and ended edits in two lists. Tests tap with Focus first,
// since typing reaches the field only while it is focused, then send text and keys through Type
// and Press. Scroll offsets are read after a Frame, while text, caret and placeholder are checked
// straight after the event.
class InputFieldTest : public UiFixture {
  protected:
    InputFieldTest() {
        box = Place(root, "Input", 10, 10, 120, 40);
        box->AddComponent<Image>();
        field = box->AddComponent<InputField>();
        RectTransform* textNode = box->AddChild("Text");
        Stretch(textNode);
        // With the 10-unit insets the text starts at canvas x 20, which the tap positions in the
        // caret test depend on.
        textNode->SetOffsetMin({10, 0});
        textNode->SetOffsetMax({-10, 0});  // 100 wide: 20 characters of 5
        text = textNode->AddComponent<Text>();
        text->SetFontSize(10);
        text->alignment = TextAnchor::MiddleLeft;
        // Neither text takes raycasts, which leaves the box's image to receive the taps.
        text->raycastTarget = false;
        RectTransform* placeholderNode = box->AddChild("Placeholder");
        Stretch(placeholderNode);
        placeholder = placeholderNode->AddComponent<Text>();
        placeholder->SetText("Phone number");
        placeholder->raycastTarget = false;
        field->SetTextComponent(text);
        field->SetPlaceholder(placeholder);
        field->onValueChanged.AddListener([this](const std::string& v) { changes.push_back(v); });
        field->onEndEdit.AddListener([this](const std::string& v) { ended.push_back(v); });
    }

    // A full press and release inside the box, at the left edge of the text. It also moves the
    // caret when the field already has text, so tests call it before typing.
    void Focus() {
        ui.Events().PointerDown(0, {20, 20});
        ui.Events().PointerUp(0, {20, 20});
    }
    void Type(std::string_view s) { ui.Events().TextInput(s); }
    void Press(Key k, int times = 1) {
        for (int i = 0; i < times; ++i)
            ui.Events().KeyPress(k);
    }

    RectTransform* box = nullptr;
    InputField* field = nullptr;
    Text* text = nullptr;
    Text* placeholder = nullptr;
    std::vector<std::string> changes, ended;
};

TEST_F(InputFieldTest, EditingMovesAndDeletesWholeCharacters) {
    // Steps of one case build on each other: text and caret carry over from the step before. The
    // caret counts characters, not bytes, so after the four Persian letters, eight bytes long, it
    // stands at 4. Two Lefts bring it to 2, and Backspace then removes the second letter and
    // leaves it at 1.
    struct Step {
        std::string type;  // typed first (may be empty)
        std::vector<Key> keys;
        std::string text;
        int caret;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"English backspace", {{"Hello", {Key::Backspace}, "Hell", 4}}},
        {"Persian backspace removes one letter", {{"سلام", {Key::Backspace}, "سلا", 3}}},
        {"Persian in the middle", {{"سلام", {Key::Left, Key::Left, Key::Backspace}, "سام", 1}}},
        {"four-byte character",
         {{"a😀", {Key::Backspace}, "a", 1}, {"", {Key::Backspace, Key::Backspace}, "", 0}}},
        {"delete at home",
         {{"abc", {Key::Home, Key::Delete}, "bc", 0}, {"", {Key::End, Key::Delete}, "bc", 2}}},
        {"insert between scripts",
         {{"Hi سلام", {Key::Left, Key::Left, Key::Left, Key::Left}, "Hi سلام", 3}, {"X", {}, "Hi Xسلام", 4}}},
        {"caret stops at the ends",
         {{"ab", {Key::Right, Key::Right}, "ab", 2}, {"", {Key::Home, Key::Left, Key::Backspace}, "ab", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one field, so each starts by clearing what the last one left.
        field->SetText("");
        Focus();
        for (const Step& step : c.steps) {
            if (!step.type.empty()) Type(step.type);
            for (Key k : step.keys)
                Press(k);
            EXPECT_EQ(field->text(), step.text);
            EXPECT_EQ(field->caretPosition(), step.caret);
            // The shown text must match without waiting for a frame.
            EXPECT_EQ(text->text(), step.text);
        }
    }
}

TEST_F(InputFieldTest, ArrivingTextIsCleanedAndFilteredByContentType) {
    struct Case {
        ContentType type;
        // The first literal is split in two because a hex escape takes in every hex digit after
        // it, and the letter b would become part of \xFF.
        std::string typed;
        std::string expected;
    } cases[] = {
        {ContentType::Standard,
         "a\xFF"
         "b\xD8",
         "ab"},                                                 // stray and truncated bytes
        {ContentType::Standard, "\xC0\xAF\xED\xA0\x80x", "x"},  // overlong form, surrogate
        {ContentType::Standard, "09\n12\r\t34\x7F", "091234"},  // line breaks and controls
        {ContentType::Standard, "Hi سلام!", "Hi سلام!"},
        {ContentType::IntegerNumber, "-12a3", "-123"},
        {ContentType::IntegerNumber, "1-2", "12"},
        {ContentType::IntegerNumber, "۱۲۳", "۱۲۳"},  // Persian digits from a Persian keyboard
        {ContentType::Phone, "+98 (912) 123-4567#*x", "+98 (912) 123-4567#*"},
        {ContentType::Phone, "شماره ۰۹۱۲", " ۰۹۱۲"},
    };
    for (const Case& c : cases) {
        field->SetContentType(c.type);
        // Cleared after the type change, so text left from the previous case cannot mix with this
        // one.
        field->SetText("");
        Focus();
        Type(c.typed);
        EXPECT_EQ(field->text(), c.expected) << c.typed;
    }
    // Changing the type filters what is there; setting text from code is filtered the same way.
    field->SetContentType(ContentType::Standard);
    field->SetText("a1b2");
    field->SetContentType(ContentType::IntegerNumber);
    EXPECT_EQ(field->text(), "12");
}

TEST_F(InputFieldTest, PasteInsertsTheClipboardAtTheCaret) {
    std::string clipboard = "09 12\n";
    // The source captures the string by reference, so assigning a new value below changes what the
    // next paste delivers.
    ui.Events().SetClipboardSource([&] { return clipboard; });
    Focus();
    Type("<>");
    Press(Key::Left);
    Press(Key::Paste);
    EXPECT_EQ(field->text(), "<09 12>");
    // The caret was at 1, between the brackets, and five characters went in; the clipboard's final
    // line break was dropped.
    EXPECT_EQ(field->caretPosition(), 6);
    // The field holds 7 characters, so a limit of 8 leaves room for one: the paste is cut to its
    // first letter rather than refused. The limit counts characters, as that letter alone takes
    // two bytes.
    field->characterLimit = 8;
    clipboard = "سلام";
    Press(Key::Paste);
    EXPECT_EQ(field->text(), "<09 12س>");
}

TEST_F(InputFieldTest, CompositionShowsAtTheCaretUntilCommitted) {
    Focus();
    Type("ab");
    Press(Key::Left);
    ui.Events().Composition("سل", 2);
    // Composed text appears only in the text component; the field's own value stays unchanged
    // until the commit.
    EXPECT_EQ(field->text(), "ab");
    EXPECT_EQ(text->text(), "aسلb");
    EXPECT_EQ(field->compositionString(), "سل");
    Press(Key::Backspace);  // the input method owns the keys while composing
    EXPECT_EQ(field->text(), "ab");
    // An empty composition cancels it, and the shown text returns to the stored value.
    ui.Events().Composition("", 0);
    EXPECT_EQ(text->text(), "ab");
    ui.Events().Composition("سلا", 3);
    // The committed text replaces the pending composition instead of joining it, so the three
    // composed letters do not appear twice. Four letters inserted at caret 1 leave the caret at 5.
    Type("سلام");
    EXPECT_EQ(field->text(), "aسلامb");
    EXPECT_EQ(field->compositionString(), "");
    EXPECT_EQ(field->caretPosition(), 5);
    EXPECT_EQ(changes.back(), "aسلامb");
}

TEST_F(InputFieldTest, PlaceholderShowsOnlyWhileNothingIsTyped) {
    EXPECT_TRUE(placeholder->enabled());
    Focus();
    // Composed text hides the placeholder although the field's value is still empty.
    ui.Events().Composition("س", 1);
    EXPECT_FALSE(placeholder->enabled());
    ui.Events().Composition("", 0);
    EXPECT_TRUE(placeholder->enabled());
    Type("x");
    EXPECT_FALSE(placeholder->enabled());
    Press(Key::Backspace);
    EXPECT_TRUE(placeholder->enabled());
}

TEST_F(InputFieldTest, FocusComesFromATapAndEndsWithEnterOrATapElsewhere) {
    Type("ignored");  // not focused yet
    EXPECT_EQ(field->text(), "");
    EXPECT_FALSE(ui.Events().WantsTextInput());
    Focus();
    EXPECT_TRUE(field->isFocused());
    EXPECT_TRUE(ui.Events().WantsTextInput());
    // Stops the test here if there is no rectangle, since the next line dereferences it. The
    // expected value is the whole box, not the inset text area.
    ASSERT_TRUE(ui.Events().TextInputRect());
    EXPECT_TRUE(Near(*ui.Events().TextInputRect(), {10, 10, 120, 40}));
    Type("0912");
    std::vector<std::string> submitted;
    field->onSubmit.AddListener([&](const std::string& v) { submitted.push_back(v); });
    Press(Key::Enter);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(submitted, std::vector<std::string>{"0912"});
    EXPECT_EQ(ended, std::vector<std::string>{"0912"});
    EXPECT_FALSE(ui.Events().WantsTextInput());

    Focus();
    // The press alone ends the edit, with no release needed. This is the second entry in ended,
    // after the one from Enter.
    ui.Events().PointerDown(0, {300, 700});  // empty canvas
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ended.size(), 2u);

    // A field that is not interactable must ignore the same tap that focused it before.
    field->SetInteractable(false);
    Focus();
    EXPECT_FALSE(field->isFocused());
}

TEST_F(InputFieldTest, ATapPutsTheCaretAtTheNearestCharacterBoundary) {
    Focus();
    // Boundaries lie 5 apart from x 20, and a tap rounds to the nearest: 37.6 is 3.52 characters
    // in, giving 4, while 36 is 3.2 in, giving 3. A tap beyond the last letter, as at 120, puts
    // the caret at the end.
    Type("abcdef");  // characters at x 20, 25, 30 ... on the canvas
    struct Case {
        float x;
        int caret;
    } cases[] = {{21, 0}, {23, 1}, {34, 3}, {36, 3}, {37.6f, 4}, {120, 6}};
    for (const Case& c : cases) {
        ui.Events().PointerDown(0, {c.x, 30});
        ui.Events().PointerUp(0, {c.x, 30});
        EXPECT_EQ(field->caretPosition(), c.caret) << c.x;
    }
}

TEST_F(InputFieldTest, LongTextScrollsToKeepTheCaretInView) {
    Focus();
    Type(std::string(30, 'x'));  // 150 units in a 100-unit view
    Frame();
    // The caret stands at 150, and the view scrolls just far enough to fit its full width inside
    // the right edge.
    EXPECT_FLOAT_EQ(text->horizontalScroll(), 150 - (100 - field->caretWidth));
    Press(Key::Home);
    Frame();
    EXPECT_FLOAT_EQ(text->horizontalScroll(), 0);
    // Scrolls to the end again, so that the reset on losing focus has something to undo.
    Press(Key::End);
    Frame();
    ui.Events().SetSelected(nullptr);
    EXPECT_FLOAT_EQ(text->horizontalScroll(), 0);  // an unfocused field shows its start
}

}  // namespace
}  // namespace engine::test
