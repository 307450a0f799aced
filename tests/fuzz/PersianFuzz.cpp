// Persian shaping, reordering and line breaking on any text: UTF-8 or not, every function returns.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "ui/Persian.h"

namespace {

// Every character as wide as its code's last digit, some without a glyph at all.
class FakeFont : public tutor::GlyphAdvances {
  public:
    std::optional<float> Advance(char16_t c) const override {
        if (c % 11 == 0) return std::nullopt;
        return static_cast<float>(c % 10);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const float width = static_cast<float>(data[0]);
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    FakeFont font;
    (void)tutor::Persian::ContainsRtl(text);
    (void)tutor::Persian::Shape(text);
    (void)tutor::Persian::ToVisual(text);
    (void)tutor::Persian::Digits(text);
    (void)tutor::Persian::Layout(text, font, width);
    return 0;
}
