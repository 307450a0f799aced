// The Persian UI font family, Vazirmatn, in five weights ("Fonts/Vazirmatn-Regular" … "-ExtraBold"),
// loaded by weight on first use and kept, each falling back on DejaVu Sans ("Fonts/DejaVuSans", bold
// from SemiBold up) for the symbols Vazirmatn lacks. UI thread only.
#pragma once

#include <map>
#include <string>

#include "engine/text/Font.h"

namespace tutor {

class Fonts {
  public:
    // The font for weight w: ≥ 800 ExtraBold, 700s Bold, 600s SemiBold, 500s Medium, below Regular. A
    // missing font file gives the built-in fallback font for that weight (nullptr when the machine has
    // none either).
    static engine::FontPtr Weight(int w);
    // The bucket (400, 500, 600, 700, 800) and file suffix ("Regular" …) of weight w.
    static int Bucket(int w);
    static const char* FileName(int bucket);
    // The fallback face's resource name for a bucket ("DejaVuSans" or "DejaVuSans-Bold").
    static const char* FallbackName(int bucket);

  private:
    // The font resource name, or nullptr (with a warning) when it is missing or does not load.
    static engine::FontPtr LoadShipped(const std::string& name);

    static inline std::map<int, engine::FontPtr> cache;
    static inline std::map<std::string, engine::FontPtr> fallbacks;  // by resource name
};

}  // namespace tutor
