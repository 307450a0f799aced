// A fixed-width font for line-breaking tests: every character is `advance` wide except the listed ones,
// which have no glyph. Records each text it was asked to prepare.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "ui/GlyphAdvances.h"

namespace tutor {

class FakeFont : public GlyphAdvances {
  public:
    explicit FakeFont(float advance, std::set<char16_t> missing = {})
        : advance(advance), missing(std::move(missing)) {}

    void Prepare(std::u16string_view text) const override { prepared.emplace_back(text); }
    std::optional<float> Advance(char16_t c) const override {
        if (missing.count(c) != 0) return std::nullopt;
        return advance;
    }

    mutable std::vector<std::u16string> prepared;

  private:
    float advance;
    std::set<char16_t> missing;
};

}  // namespace tutor
