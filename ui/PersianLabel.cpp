/*
 * Refresh does the work behind assignment, enabling and resizing: it reads the logical text and
 * writes only to the text component, so the source stays intact for the next pass. Text without
 * right-to-left letters leaves early. The rest is first ordered as one line and measured, then
 * laid out afresh from the logical text if it is too wide or holds a line feed.
 */
#include "ui/PersianLabel.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/io/Utf16.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "ui/FontAdvances.h"
#include "ui/Persian.h"

namespace tutor {

namespace {

using engine::TextAnchor;

// Without a font nothing is drawn, so nothing is wide: only line feeds break lines then.
class NoGlyphs : public GlyphAdvances {
  public:
    std::optional<float> Advance(char16_t) const override { return std::nullopt; }
};

}  // namespace

engine::Text* PersianLabel::T() {
    if (!textLooked) {
        // A failed search is remembered too, so a text component added after the first call is not
        // found.
        text = rectTransform().GetComponent<engine::Text>();
        textLooked = true;
    }
    return text;
}

void PersianLabel::SetValue(std::string_view value) {
    logical = std::string(value);
    // Forgets the old width, so that an unchanged label size does not make Refresh keep the
    // previous text.
    lastWidth = -1;
    Refresh();
}

TextAnchor PersianLabel::Right(TextAnchor anchor) {
    return engine::RightAligned(anchor);
}

TextAnchor PersianLabel::Left(TextAnchor anchor) {
    return engine::LeftAligned(anchor);
}

void PersianLabel::Refresh() {
    // Text assigned while the component is disabled waits in logical until OnEnable runs this
    // again.
    if (inRefresh || !isActiveAndEnabled()) return;
    engine::Text* t = T();
    if (t == nullptr) return;

    if (!Persian::ContainsRtl(logical)) {
        if (!KeepAnchor) t->alignment = Left(t->alignment);
        if (t->text() != logical) t->SetText(logical);
        return;
    }

    const float width = rectTransform().rect().width - 2 * Padding;
    if (std::abs(width - lastWidth) < WidthEpsilon && !t->text().empty()) return;
    lastWidth = width;
    inRefresh = true;

    t->alignment = Right(t->alignment);
    t->SetHorizontalOverflow(engine::HorizontalWrapMode::Overflow);

    std::string visual = Persian::ToVisual(logical);
    if (width > MinWrapWidth && !NoWrap) {
        auto wrap = [&](const GlyphAdvances& advances) {
            // A line feed forces Layout because ToVisual would reorder across it. At width 200 a
            // line measuring up to 201.5 stays whole, and a longer one is broken to fit 192.
            if (logical.find('\n') != std::string::npos ||
                Persian::Measure(engine::Utf16::FromUtf8(visual), advances) > width + FitSlack) {
                visual = Persian::Layout(logical, advances, width * WrapShare);
            }
        };
        if (const engine::FontPtr font = t->ResolvedFont()) {
            wrap(FontAdvances(*font, t->fontSize()));
        } else {
            wrap(NoGlyphs());
        }
    }
    t->SetText(std::move(visual));
    inRefresh = false;
}

void PersianLabel::DumpFields(nlohmann::json& out) const {
    out["value"] = logical;
    out["padding"] = Padding;
    out["no_wrap"] = NoWrap;
    out["keep_anchor"] = KeepAnchor;
}

}  // namespace tutor
