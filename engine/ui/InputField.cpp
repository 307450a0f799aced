/*
 * Edits one line of UTF-8 text and keeps a text component, a placeholder and a blinking caret in
 * step with it. The committed text lives in value, with caret as a byte offset into it; an
 * unfinished composition is held apart and spliced in at the caret for display only. Typed and
 * pasted text passes through Filter, and edits then reach UpdateLabel, which pushes the string to
 * the text component. FrameUpdate and Draw read the caret's place back from that component's
 * layout. Focus starts in OnSelect and ends in EndEdit, which several paths may call because it
 * does nothing once focus is gone.
 */
#include "engine/ui/InputField.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/render/DrawList.h"
#include "engine/ui/DrawContext.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Utf8Edit.h"

namespace engine {

namespace {

// Covers the control ranges, which include tab and newline, plus the Unicode line and paragraph
// separators, so pasted text cannot break the single line.
bool IsControl(char32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029;
}

// ASCII digits and the Arabic-Indic and Persian digits a Persian keyboard types.
bool IsDigit(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9);
}

}  // namespace

void InputField::SetTextComponent(Text* text) {
    textView = text;
    if (text) {
        // UpdateLabel overwrites the component's alignment while a presenter is set, working from
        // this copy, so the wanted alignment has to be on the component before it is handed over.
        baseAlignment = text->alignment;
        text->SetHorizontalOverflow(HorizontalWrapMode::Overflow);
        text->SetHorizontalScroll(scroll, true);
    }
    UpdateLabel();
}

void InputField::SetPlaceholder(Graphic* graphic) {
    placeholderView = graphic;
    UpdateLabel();
}

void InputField::SetContentType(ContentType value) {
    if (value == type) return;
    type = value;
    // The parameter hides the member value here. SetText gets a copy because the member is cleared
    // before the incoming text is read, and a view of it would then lose its contents.
    SetText(std::string(text()));
}

// Decode moves pos past each character, so a rejected one is skipped without using up room. room
// counts characters, not bytes; insertAt is a byte offset and matters only for being zero, the
// place where a minus may go.
std::string InputField::Filter(std::string_view incoming, std::size_t insertAt, std::size_t room) const {
    std::string out;
    std::size_t pos = 0;
    while (pos < incoming.size() && room > 0) {
        char32_t c = Utf8Edit::Decode(incoming, pos);
        if (c == Utf8Edit::Invalid || IsControl(c)) continue;
        bool accept = true;
        switch (type) {
            case ContentType::Standard:
                break;
            case ContentType::IntegerNumber:
                // A minus only in front, and only once.
                accept = IsDigit(c) ||
                         (c == U'-' && insertAt == 0 && out.empty() && value.find('-') == std::string::npos);
                break;
            case ContentType::Phone:
                accept = IsDigit(c) || c == U'+' || c == U'*' || c == U'#' || c == U'-' || c == U'(' ||
                         c == U')' || c == U' ';
                break;
        }
        if (!accept) continue;
        Utf8Edit::Append(out, c);
        --room;
    }
    return out;
}

void InputField::Insert(std::string_view incoming) {
    std::size_t room = std::numeric_limits<std::size_t>::max();
    if (characterLimit > 0) {
        std::size_t used = Utf8Edit::Count(value);
        // With a limit of 5 and 3 characters present, room is 2 and pasting "abcd" inserts "ab". A
        // text already over a lowered limit gets 0 instead of an unsigned wrap to a huge number.
        room = used >= std::size_t(characterLimit) ? 0 : std::size_t(characterLimit) - used;
    }
    std::string accepted = Filter(incoming, caret, room);
    if (accepted.empty()) {
        // OnTextInput has already dropped the composition, so the label must be refreshed even
        // when nothing is accepted, or the old composition would stay on screen.
        UpdateLabel();
        return;
    }
    value.insert(caret, accepted);
    caret += accepted.size();
    Changed(true);
}

void InputField::SetText(std::string_view text) {
    std::string old = value;
    SetTextWithoutNotify(text);
    if (value != old) onValueChanged.Invoke(value);
}

void InputField::SetTextWithoutNotify(std::string_view text) {
    std::size_t room =
        characterLimit > 0 ? std::size_t(characterLimit) : std::numeric_limits<std::size_t>::max();
    // Filter looks for a minus in value, so the old text must go first: otherwise setting "-5"
    // over "-3" in an integer field would lose its minus. The argument must therefore not be a
    // view of value itself.
    value.clear();
    value = Filter(text, 0, room);
    caret = value.size();
    Changed(false);
}

int InputField::caretPosition() const {
    // Converts bytes to characters: in "aé", which takes 3 bytes, a caret at byte 3 is position 2.
    return int(Utf8Edit::Count(std::string_view(value).substr(0, caret)));
}

void InputField::SetCaretPosition(int characters) {
    caret = Utf8Edit::Offset(value, std::size_t(std::max(characters, 0)));
    blinkTime = 0;
    UpdateLabel();
}

// Restarting the blink makes the caret visible right after an edit or move. The label is updated
// before listeners run, and caret moves and composition changes pass false because value is
// unchanged.
void InputField::Changed(bool notify) {
    blinkTime = 0;
    UpdateLabel();
    if (notify) onValueChanged.Invoke(value);
}

void InputField::UpdateLabel() {
    std::string shown = value;
    // With value "ab", the caret at 1 and composition "x", this shows "axb". The placeholder test
    // uses this string, so composing alone already hides the placeholder.
    shown.insert(caret, composition);
    if (Graphic* p = placeholderView.Get()) p->SetEnabled(shown.empty());
    Text* t = textView.Get();
    isPresented = presenter != nullptr;
    if (!isPresented) {
        if (t) t->SetText(shown);
        return;
    }
    presented = presenter(shown);
    // Only bytes that start a character get an index; for "éa" the table is 0, -1, 1, -1, the last
    // entry being the end offset. Glyph lookups treat -1 as no character.
    visualIndexOfByte.assign(presented.text.size() + 1, -1);
    for (std::size_t at = 0, k = 0; at < presented.text.size(); at = Utf8Edit::Next(presented.text, at), ++k)
        visualIndexOfByte[at] = static_cast<int>(k);
    if (t) {
        t->alignment = presented.rightToLeft ? RightAligned(baseAlignment) : baseAlignment;
        t->SetText(presented.text);
    }
}

void InputField::ActivateInputField() {
    if (!IsInteractable()) return;
    system().Events().SetSelected(&rectTransform());
}

void InputField::DeactivateInputField() {
    // When the field holds the selection, clearing it leaves the end of editing to OnDeselect;
    // EndEdit is called directly only when something else, or nothing, is selected.
    if (system().Events().selected() == &rectTransform()) {
        system().Events().SetSelected(nullptr);
    } else {
        EndEdit();
    }
}

void InputField::OnSelect() {
    Selectable::OnSelect();
    if (!IsInteractable() || focused) return;
    focused = true;
    caret = value.size();
    blinkTime = 0;
    StartFrameUpdates();
    UpdateLabel();
}

void InputField::OnDeselect() {
    Selectable::OnDeselect();
    EndEdit();
}

void InputField::EndEdit() {
    if (!focused) return;
    // Cleared before the event is raised, so a listener that deselects or deactivates the field
    // again returns at the test above and onEndEdit is not raised twice. A pending composition is
    // dropped, not committed.
    focused = false;
    composition.clear();
    compositionCursor = 0;
    scroll = 0;
    if (Text* t = textView.Get()) t->SetHorizontalScroll(0, true);
    UpdateLabel();
    // A field that goes away with its node raises nothing: its listeners may be gone already.
    if (!rectTransform().IsBeingDestroyed()) onEndEdit.Invoke(value);
}

void InputField::OnEnable() {
    Selectable::OnEnable();
    UpdateLabel();
}

void InputField::OnDisable() {
    // Editing ends before the selection is cleared, so a resulting OnDeselect finds the field
    // unfocused and raises nothing more.
    EndEdit();
    if (system().Events().selected() == &rectTransform()) system().Events().SetSelected(nullptr);
    Selectable::OnDisable();
}

void InputField::OnTextInput(std::string_view text) {
    if (!focused) return;
    // The committed text replaces the composition, so that is removed before Insert rebuilds the
    // label.
    composition.clear();
    compositionCursor = 0;
    Insert(text);
}

void InputField::OnComposition(std::string_view text, int cursor) {
    if (!focused) return;
    composition.clear();
    // Composition text loses malformed and control characters but skips the content type and
    // character limit; those apply when the text is committed through Insert.
    std::string clean = Utf8Edit::Sanitize(text);
    std::size_t pos = 0;
    while (pos < clean.size()) {
        std::size_t start = pos;
        if (!IsControl(Utf8Edit::Decode(clean, pos))) composition.append(clean, start, pos - start);
    }
    // Dropped characters can leave the composition shorter than the cursor the host reported, so
    // the cursor is clamped to what remains.
    compositionCursor = std::clamp(cursor, 0, int(Utf8Edit::Count(composition)));
    Changed(false);
}

void InputField::OnKey(Key key) {
    if (!focused) return;
    // While the input method composes, it owns the editing keys.
    if (!composition.empty()) return;
    switch (key) {
        case Key::Backspace:
            if (caret > 0) {
                std::size_t start = Utf8Edit::Previous(value, caret);
                value.erase(start, caret - start);
                caret = start;
                Changed(true);
            }
            break;
        case Key::Delete:
            if (caret < value.size()) {
                value.erase(caret, Utf8Edit::Next(value, caret) - caret);
                Changed(true);
            }
            break;
        // In a right-to-left line the text goes on to the left.
        case Key::Left:
            // The direction is that of the whole line, so in a right-to-left line Left moves
            // forward in typing order even inside a left-to-right run.
            caret = isPresented && presented.rightToLeft ? Utf8Edit::Next(value, caret)
                                                         : Utf8Edit::Previous(value, caret);
            Changed(false);
            break;
        case Key::Right:
            caret = isPresented && presented.rightToLeft ? Utf8Edit::Previous(value, caret)
                                                         : Utf8Edit::Next(value, caret);
            Changed(false);
            break;
        case Key::Home:
            caret = 0;
            Changed(false);
            break;
        case Key::End:
            caret = value.size();
            Changed(false);
            break;
        case Key::Enter:
            // Submit is raised while the field is still focused, so its listeners run before those
            // of onEndEdit.
            onSubmit.Invoke(value);
            DeactivateInputField();
            break;
        case Key::Paste:
            Insert(system().Events().ClipboardText());
            break;
        case Key::Escape:
            // Leaves the field as typed, without submitting.
            DeactivateInputField();
            break;
        case Key::Tab:
            // A single-line field has no tab character and no tab order of its own.
            break;
    }
}

// Follows each glyph from its byte offset to its display index, then to the typed character it
// shows. For glyphs showing characters 4, 2 and 0, index 3 yields 2 when before is true and 4 when
// false. rtl is written only when a glyph is found.
const PlacedGlyph* InputField::PresentedGlyph(int index, bool before, bool& rtl) const {
    Text* t = textView.Get();
    if (!t) return nullptr;
    const PlacedGlyph* best = nullptr;
    int bestSource = 0;
    for (const PlacedGlyph& g : t->Layout().glyphs) {
        if (g.byteOffset >= visualIndexOfByte.size()) continue;
        const int k = visualIndexOfByte[g.byteOffset];
        if (k < 0 || std::size_t(k) >= presented.source.size()) continue;
        const int source = presented.source[std::size_t(k)];
        const bool fits = before ? source <= index : source >= index;
        const bool closer = best == nullptr || (before ? source > bestSource : source < bestSource);
        if (fits && closer) {
            best = &g;
            bestSource = source;
            rtl = presented.rtl[std::size_t(k)];
        }
    }
    return best;
}

float InputField::CaretX() const {
    Text* t = textView.Get();
    if (!t) return 0;
    const TextLayout& layout = t->Layout();
    if (isPresented) {
        // The caret follows the character before it in typing order: on its left edge when that one
        // reads right to left, on its right edge otherwise; at the start, beside the first character.
        const int c = caretPosition() + compositionCursor;
        bool rtl = false;
        if (c > 0) {
            if (const PlacedGlyph* g = PresentedGlyph(c - 1, true, rtl))
                return rtl ? g->x : g->x + g->advance;
        }
        if (const PlacedGlyph* g = PresentedGlyph(c, false, rtl)) return rtl ? g->x + g->advance : g->x;
        if (!layout.lines.empty()) return layout.lines.front().x;
        const Rect r = t->rectTransform().rect();
        return presented.rightToLeft ? r.xMax() : r.x;
    }
    // The offset is into the shown string: value "abcd" with the caret at 2 and composition "xy"
    // with its cursor at 1 gives 3, the left edge of "y". Past the last glyph the caret takes its
    // right edge.
    std::size_t at = caret + Utf8Edit::Offset(composition, std::size_t(compositionCursor));
    for (const PlacedGlyph& g : layout.glyphs)
        if (g.byteOffset >= at) return g.x;
    if (!layout.glyphs.empty()) return layout.glyphs.back().x + layout.glyphs.back().advance;
    return layout.lines.empty() ? t->rectTransform().rect().x : layout.lines.front().x;
}

int InputField::CaretFromPoint(float localX) const {
    Text* t = textView.Get();
    if (!t) return caretPosition();
    const TextLayout& layout = t->Layout();
    if (isPresented) {
        const int count = int(Utf8Edit::Count(value));
        float left = 0, right = 0;
        bool any = false;
        for (const PlacedGlyph& g : layout.glyphs) {
            left = any ? std::min(left, g.x) : g.x;
            right = any ? std::max(right, g.x + g.advance) : g.x + g.advance;
            any = true;
            if (localX < g.x || localX >= g.x + g.advance || g.byteOffset >= visualIndexOfByte.size())
                continue;
            const int k = visualIndexOfByte[g.byteOffset];
            if (k < 0 || std::size_t(k) >= presented.source.size()) continue;
            // A tap on the half of a character that comes first in reading order puts the caret before it.
            const bool leftHalf = localX < g.x + g.advance / 2;
            const bool beforeIt = presented.rtl[std::size_t(k)] ? !leftHalf : leftHalf;
            return std::clamp(presented.source[std::size_t(k)] + (beforeIt ? 0 : 1), 0, count);
        }
        // The tap hit no usable glyph. Left of the line means the end in a right-to-left line and
        // the start otherwise; the other side gives the opposite. With 5 characters, a tap right
        // of a left-to-right line returns 5.
        const bool pastLeft = !any || localX < left;
        (void)right;
        return pastLeft == presented.rightToLeft ? count : 0;
    }
    // The caret goes before the first glyph whose midpoint lies right of the tap: for a glyph at
    // 10 with advance 8, a tap at 13 lands before it and one at 15 after it.
    for (const PlacedGlyph& g : layout.glyphs)
        if (localX < g.x + g.advance / 2)
            return int(Utf8Edit::Count(
                std::string_view(value).substr(0, std::min<std::size_t>(g.byteOffset, value.size()))));
    return int(Utf8Edit::Count(value));
}

void InputField::OnPointerDown(PointerEventData& data) {
    Selectable::OnPointerDown(data);
    Text* t = textView.Get();
    // focused is read after the base handler, so a press that gains focus there also places the
    // caret. During composition, glyph offsets include the uncommitted text and do not match
    // value, so the tap is ignored.
    if (!focused || !t || !composition.empty()) return;
    RectTransform& node = t->rectTransform();
    Vector2 point = system().ScreenToCanvas(data.position, &node);
    Rect world = node.WorldRect();
    Vector2 s = node.lossyScale();
    // Undoes position, scale and scroll: with rect x -50, world x 200, scale 2, point 220 and
    // scroll 30, this gives -50 + 10 + 30 = -10. A zero scale is replaced by 1 to avoid dividing
    // by it.
    float localX = node.rect().x + (point.x - world.x) / (s.x != 0 ? s.x : 1) + scroll;
    SetCaretPosition(CaretFromPoint(localX));
}

bool InputField::FrameUpdate(float dt) {
    if (!focused) return false;
    blinkTime += dt;
    if (Text* t = textView.Get()) {
        // Keep the caret inside the visible part of a text longer than the field.
        Rect r = t->rectTransform().rect();
        float x = CaretX();
        // In a rect from 0 to 100 with caretWidth 2, a caret at 150 and no scroll gives 150 - 98 =
        // 52, which puts it at 98.
        if (x - scroll > r.xMax() - caretWidth) scroll = x - (r.xMax() - caretWidth);
        if (x - scroll < r.x) scroll = x - r.x;
        // Never further than the text reaches: a right-aligned line scrolls the other way.
        const TextLayout& layout = t->Layout();
        const float left = layout.lines.empty() ? r.x : layout.lines.front().x;
        const float right = layout.lines.empty() ? r.x : layout.lines.front().x + layout.lines.front().width;
        scroll =
            std::clamp(scroll, std::min(0.0f, left - r.x), std::max(0.0f, right - (r.xMax() - caretWidth)));
        t->SetHorizontalScroll(scroll, true);
    }
    return true;
}

void InputField::Draw(DrawContext& context) const {
    Text* t = textView.Get();
    if (!focused || !t || !t->isActiveAndEnabled()) return;
    if (caretBlinkRate > 0) {
        // At 0.85 blinks per second a period is about 1.18 seconds and the caret shows for the
        // first half, so resetting blinkTime to 0 brings it back at once.
        float period = 1.0f / caretBlinkRate;
        if (std::fmod(blinkTime, period) >= period / 2) return;
    }
    const TextLayout& layout = t->Layout();
    RectTransform& node = t->rectTransform();
    Rect local = node.rect();
    float top = layout.lines.empty() ? local.yMax() : layout.lines.front().top;
    // The caret reaches a quarter of the font size below the baseline, 5 units at size 20. Without
    // a laid-out line it spans the whole rect.
    float bottom = layout.lines.empty() ? local.y : layout.lines.front().baseline - t->fontSize() * 0.25f;
    float x = CaretX() - scroll;
    Rect world = node.WorldRect();
    Vector2 s = node.lossyScale();
    float k = context.canvasScale;
    auto toPixelsX = [&](float lx) { return (world.x + (lx - local.x) * s.x) * k; };
    auto toPixelsY = [&](float ly) { return (world.y + (ly - local.y) * s.y) * k; };
    Rect caretRect = Rect::MinMax(toPixelsX(x - caretWidth / 2), toPixelsY(bottom),
                                  toPixelsX(x + caretWidth / 2), toPixelsY(top));
    Color colour = caretColor.value_or(t->drawColor());
    // The clip is widened by caretWidth on both sides because the caret is centred on its x and
    // would be cut in half at the rect's edge.
    context.list.PushClip(Rect{world.x * k - caretWidth * k, world.y * k,
                               world.width * k + 2 * caretWidth * k, world.height * k});
    context.list.AddRect(caretRect, Rgba8::From(colour));
    context.list.PopClip();
}

void InputField::DumpFields(nlohmann::json& out) const {
    Selectable::DumpFields(out);
    // Dumps the typed text, not the presented characters; an active composition is written
    // separately below.
    out["text"] = value;
    out["content_type"] = int(type);
    out["focused"] = focused;
    if (focused) out["caret"] = caretPosition();
    if (!composition.empty()) out["composition"] = composition;
}

}  // namespace engine
