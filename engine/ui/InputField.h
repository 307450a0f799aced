// A single-line text field: takes the host's text, input-method composition and editing keys while it
// is selected (focused), shows the typed text in its text component as typed (no shaping) with a
// blinking caret, scrolls it sideways to keep the caret in view, and shows the placeholder graphic
// while nothing is typed.
//
// Text the renderer cannot draw in typing order (right-to-left scripts) is shown through a presenter
// that the toolkit installs: the field then draws the presented characters, aligns a right-to-left line
// to the right, and puts the caret beside the character it follows in typing order.
//
// Editing works on whole characters: backspace and delete never leave half of a UTF-8 sequence, the
// caret moves over one character at a time. Text that arrives (typed, pasted, composed, or set by code)
// keeps only well-formed characters, drops control characters and line breaks, and is filtered by the
// content type; characterLimit (0: none) counts characters.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/text/TextGenerator.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace engine {

class Text;
class Graphic;

// What the field accepts (and, on phones, which keyboard it asks for).
enum class ContentType : std::uint8_t {
    Standard = 0,       // any text
    IntegerNumber = 1,  // digits with an optional leading minus
    Phone = 2,          // digits and + * # - ( ) and spaces
};

class InputField : public Selectable, public ITextInputHandler, public IPointerClickHandler {
  public:
    explicit InputField(RectTransform& owner) : Selectable(owner) {}

    // The component that shows the text (made single-line, no wrapping) and the one shown while empty.
    Text* textComponent() const { return textView.Get(); }
    void SetTextComponent(Text* text);
    Graphic* placeholder() const { return placeholderView.Get(); }
    void SetPlaceholder(Graphic* graphic);

    ContentType contentType() const { return type; }
    // Also filters the text already there.
    void SetContentType(ContentType value);
    int characterLimit = 0;

    const std::string& text() const { return value; }
    // Replaces the text (filtered as typed text is), puts the caret at the end; raises onValueChanged
    // when the text changed.
    void SetText(std::string_view text);
    void SetTextWithoutNotify(std::string_view text);
    // Caret position in characters, 0 .. character count.
    int caretPosition() const;
    void SetCaretPosition(int characters);
    // Where the caret is drawn, in the text component's own space before the sideways scroll.
    float caretX() const { return CaretX(); }
    // The input method's uncommitted text, shown at the caret.
    const std::string& compositionString() const { return composition; }

    bool isFocused() const { return focused; }
    // Focus through the event system's selection (ActivateInputField selects the field).
    void ActivateInputField();
    void DeactivateInputField();

    UiEvent<const std::string&> onValueChanged;
    // Focus left the field (Enter, another selection, deactivation).
    UiEvent<const std::string&> onEndEdit;
    // Enter was pressed.
    UiEvent<const std::string&> onSubmit;

    // How a text is shown when not as typed: its characters in display order, for each the index (in
    // characters) of the typed character it shows and whether it reads right to left, and whether the
    // line reads right to left as a whole.
    struct Presentation {
        std::string text;
        std::vector<int> source;
        std::vector<bool> rtl;
        bool rightToLeft = false;
    };
    // Null: the text is shown as typed. Called with the text and any composition at the caret.
    std::function<Presentation(std::string_view shown)> presenter;

    float caretBlinkRate = 0.85f;     // blinks per second; 0 keeps the caret on
    float caretWidth = 2;             // canvas units
    std::optional<Color> caretColor;  // the text component's colour when unset

    void OnTextInput(std::string_view text) override;
    void OnComposition(std::string_view text, int cursor) override;
    void OnKey(Key key) override;
    bool WantsTextInput() const override { return focused; }

    void OnPointerDown(PointerEventData& data) override;
    void OnPointerClick(PointerEventData&) override {}
    void OnSelect() override;
    void OnDeselect() override;

    void Draw(DrawContext& context) const override;
    const char* TypeName() const override { return "InputField"; }
    void DumpFields(nlohmann::json& out) const override;

  protected:
    void OnEnable() override;
    void OnDisable() override;
    bool FrameUpdate(float dt) override;

  private:
    std::string Filter(std::string_view incoming, std::size_t insertAt, std::size_t room) const;
    void Insert(std::string_view incoming);
    void Changed(bool notify);
    void EndEdit();
    void UpdateLabel();
    // Where the caret sits, in the text component's own space (x of the caret, from the laid-out text).
    float CaretX() const;
    int CaretFromPoint(float localX) const;

    // The glyph that shows the typed character at index, or the nearest one before (after) it; null
    // when there is none. Only while a presentation is shown.
    const PlacedGlyph* PresentedGlyph(int index, bool before, bool& rtl) const;

    WeakRef<Text> textView;
    Presentation presented;
    bool isPresented = false;
    std::vector<int> visualIndexOfByte;  // presented.text byte offset → display character index
    TextAnchor baseAlignment = TextAnchor::MiddleLeft;
    WeakRef<Graphic> placeholderView;
    ContentType type = ContentType::Standard;
    std::string value;
    std::size_t caret = 0;  // byte offset in value, always on a character boundary
    std::string composition;
    int compositionCursor = 0;  // characters into the composition
    bool focused = false;
    float blinkTime = 0;
    float scroll = 0;
};

}  // namespace engine
