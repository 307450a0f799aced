/*
 * Measures and draws a string through the text engine and keeps the last width, height and layout.
 * Setters that alter the measurement go through Changed, which raises version; a cached value is
 * reused while its stored version matches, along with the other inputs it is compared on. Draw
 * takes its glyph placement from Layout and adds the scroll shift and clip by itself.
 */
#include "engine/ui/Text.h"

#include <nlohmann/json.hpp>

#include "engine/render/DrawList.h"
#include "engine/ui/DrawContext.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"

namespace engine {

Text::Text(RectTransform& owner) : Graphic(owner) {
    color = Color::Black();
}

void Text::Changed() {
    ++version;
    SetLayoutDirty();
}

void Text::SetText(std::string value) {
    if (value == content) return;
    content = std::move(value);
    Changed();
}

void Text::SetFont(FontPtr value) {
    if (value == fontRef) return;
    fontRef = std::move(value);
    Changed();
}

void Text::SetFontSize(float value) {
    if (value == size) return;
    size = value;
    Changed();
}

void Text::SetHorizontalOverflow(HorizontalWrapMode value) {
    if (value == wrapMode) return;
    wrapMode = value;
    Changed();
}

void Text::SetLineSpacing(float value) {
    if (value == spacing) return;
    spacing = value;
    Changed();
}

// Affects Draw alone, so no cached measurement is dropped.
void Text::SetHorizontalScroll(float offset, bool clip) {
    scrollOffset = offset;
    clipToRect = clip;
}

FontPtr Text::ResolvedFont() const {
    return fontRef ? fontRef : system().Text().DefaultFont();
}

TextSettings Text::Settings(const Rect& rect) const {
    TextSettings s;
    FontPtr f = ResolvedFont();
    // A bare pointer: the font must stay held by fontRef or the text engine while the settings are
    // in use.
    s.font = f.get();
    s.fontSize = size;
    s.alignment = alignment;
    s.horizontalOverflow = wrapMode;
    s.verticalOverflow = verticalOverflow;
    s.lineSpacing = spacing;
    s.rect = rect;
    return s;
}

float Text::preferredWidth() const {
    if (widthVersion != version) {
        cachedWidth = system().Text().PreferredWidth(content, Settings(Rect{}));
        widthVersion = version;
    }
    return cachedWidth;
}

float Text::preferredHeight() const {
    // The node's width must be settled before this is read. Going from 200 to 120 measures again
    // even with the same version.
    float width = rectTransform().rect().width;
    if (heightVersion != version || width != heightForWidth) {
        cachedHeight = system().Text().PreferredHeight(content, Settings(Rect{0, 0, width, 0}));
        heightVersion = version;
        heightForWidth = width;
    }
    return cachedHeight;
}

const TextLayout& Text::Layout() const {
    Rect rect = rectTransform().rect();
    // alignment and verticalOverflow are public fields that do not raise version, so they are
    // compared here. Moving the node leaves its own-space rect unchanged and reuses the layout.
    if (layoutVersion != version || !(rect == layoutRect) || layoutAlignment != alignment ||
        layoutOverflow != verticalOverflow) {
        system().Text().Generate(content, Settings(rect), layout);
        layoutVersion = version;
        layoutRect = rect;
        layoutAlignment = alignment;
        layoutOverflow = verticalOverflow;
    }
    return layout;
}

void Text::Draw(DrawContext& context) const {
    Rgba8 colour = Rgba8::From(drawColor());
    if (colour.a == 0 || content.empty()) return;
    FontPtr f = ResolvedFont();
    if (!f) return;
    const TextLayout& placed = Layout();
    float ppu = context.PixelsPerUnit();
    // An offset of 30 puts the text 30 units to the left while the clip below stays on the node's
    // rect.
    Vector2 origin = context.ToPixels(Vector2{-scrollOffset, 0});
    if (clipToRect) context.list.PushClip(context.ToPixels(rectTransform().rect()));
    context.list.AddText(placed, *f, size, ppu, origin.x, origin.y, colour);
    if (clipToRect) context.list.PopClip();
}

void Text::DumpFields(nlohmann::json& out) const {
    out["text"] = content;
    DumpColor(out);
    FontPtr f = ResolvedFont();
    out["font"] = f ? f->Name() : "";
    out["font_size"] = size;
    out["alignment"] = int(alignment);
}

}  // namespace engine
