// How Text components measure and lay out their strings. The UI's default runs engine/text's
// TextGenerator on FreeType fonts (FontTextEngine); a test can install its own, such as a fixed-advance
// one, so that layout results do not depend on font files.
#pragma once

#include <string_view>

#include "engine/text/Font.h"
#include "engine/text/TextGenerator.h"

namespace engine {

class TextEngine {
  public:
    virtual ~TextEngine() = default;
    // The font for Text components that have none; may be null (such text is measured but not drawn).
    virtual FontPtr DefaultFont() = 0;
    // Lays out text in settings.rect (canvas units, y up), as TextGenerator::Generate does.
    virtual void Generate(std::string_view text, const TextSettings& settings, TextLayout& out) = 0;
    // Width of the widest line without wrapping.
    virtual float PreferredWidth(std::string_view text, const TextSettings& settings) = 0;
    // Height of the text wrapped at settings.rect.width when the settings wrap, ignoring truncation.
    virtual float PreferredHeight(std::string_view text, const TextSettings& settings) = 0;
};

// TextGenerator on the settings' font; the default font is the system's sans-serif (loaded once).
class FontTextEngine : public TextEngine {
  public:
    FontPtr DefaultFont() override;
    void Generate(std::string_view text, const TextSettings& settings, TextLayout& out) override;
    float PreferredWidth(std::string_view text, const TextSettings& settings) override;
    float PreferredHeight(std::string_view text, const TextSettings& settings) override;

  private:
    FontPtr fallback;
    bool fallbackLoaded = false;
};

}  // namespace engine
