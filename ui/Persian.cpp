#include "ui/Persian.h"

#include <algorithm>
#include <vector>

#include "engine/io/Utf16.h"

namespace tutor {

namespace {

// Every shaped letter lies in U+0621..U+06CC, so one flat table over the Arabic block serves as the map.
constexpr char16_t kBlockStart = 0x0600;
constexpr std::size_t kBlockSize = 0x100;

struct FormsEntry {
    char16_t letter;
    char16_t isolated;
    int count;  // 1: isolated only; 2: isolated, final; 4: all four
};

constexpr FormsEntry kForms[] = {
    {0x0621, 0xFE80, 1}, {0x0622, 0xFE81, 2}, {0x0623, 0xFE83, 2}, {0x0624, 0xFE85, 2}, {0x0625, 0xFE87, 2},
    {0x0626, 0xFE89, 4}, {0x0627, 0xFE8D, 2}, {0x0628, 0xFE8F, 4}, {0x0629, 0xFE93, 2}, {0x062A, 0xFE95, 4},
    {0x062B, 0xFE99, 4}, {0x062C, 0xFE9D, 4}, {0x062D, 0xFEA1, 4}, {0x062E, 0xFEA5, 4}, {0x062F, 0xFEA9, 2},
    {0x0630, 0xFEAB, 2}, {0x0631, 0xFEAD, 2}, {0x0632, 0xFEAF, 2}, {0x0633, 0xFEB1, 4}, {0x0634, 0xFEB5, 4},
    {0x0635, 0xFEB9, 4}, {0x0636, 0xFEBD, 4}, {0x0637, 0xFEC1, 4}, {0x0638, 0xFEC5, 4}, {0x0639, 0xFEC9, 4},
    {0x063A, 0xFECD, 4}, {0x0641, 0xFED1, 4}, {0x0642, 0xFED5, 4}, {0x0643, 0xFED9, 4}, {0x0644, 0xFEDD, 4},
    {0x0645, 0xFEE1, 4}, {0x0646, 0xFEE5, 4}, {0x0647, 0xFEE9, 4}, {0x0648, 0xFEED, 2}, {0x0649, 0xFEEF, 2},
    {0x064A, 0xFEF1, 4}, {0x067E, 0xFB56, 4}, {0x0686, 0xFB7A, 4}, {0x0698, 0xFB8A, 2}, {0x06A9, 0xFB8E, 4},
    {0x06AF, 0xFB92, 4}, {0x06CC, 0xFBFC, 4},
};
static_assert(std::size(kForms) == 42);

constexpr char16_t kLam = 0x0644;
constexpr char16_t kTatweel = 0x0640;  // elongation only: letters join across it as without it

struct Tables {
    std::array<Persian::FormSet, kBlockSize> forms{};
    std::array<bool, kBlockSize> hasForms{};
    std::array<Persian::LigatureSet, 4> ligatures{
        {{0xFEF5, 0xFEF6}, {0xFEF7, 0xFEF8}, {0xFEF9, 0xFEFA}, {0xFEFB, 0xFEFC}}};

    Tables() {
        for (const FormsEntry& e : kForms) {
            Persian::FormSet f{};
            for (int k = 0; k < e.count; ++k)
                f[k] = static_cast<char16_t>(e.isolated + k);
            // A two-form letter has isolated and final; a four-form letter fills every slot in order.
            forms[e.letter - kBlockStart] = f;
            hasForms[e.letter - kBlockStart] = true;
        }
    }
};

const Tables& GetTables() {
    static const Tables tables;
    return tables;
}

bool InBlock(char16_t c) {
    return c >= kBlockStart && c < kBlockStart + kBlockSize;
}

}  // namespace

bool Persian::IsMark(char16_t c) {
    return (c >= 0x064B && c <= 0x065F) || c == 0x0670;
}

bool Persian::IsRtlLetter(char16_t c) {
    if (c >= 0x066A && c <= 0x066C) return false;
    return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0xFB50 && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFF);
}

bool Persian::IsDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9);
}

bool Persian::IsLatin(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= 0x00C0 && c <= 0x024F);
}

bool Persian::ContainsRtl(std::u16string_view s) {
    return std::any_of(s.begin(), s.end(), [](char16_t c) { return IsRtlLetter(c) && !IsDigit(c); });
}

std::u16string Persian::Digits(std::u16string_view s) {
    std::u16string out(s);
    for (char16_t& c : out) {
        if (c >= u'0' && c <= u'9') c = static_cast<char16_t>(c | 0x06C0);
    }
    return out;
}

std::string Persian::Digits(std::string_view utf8) {
    // ASCII bytes never occur inside a multi-byte UTF-8 sequence, so digits can be found byte by byte.
    std::string out;
    out.reserve(utf8.size() * 2);
    for (char c : utf8) {
        if (c >= '0' && c <= '9') {
            out += static_cast<char>(0xDB);  // U+06F0..U+06F9 is DB B0..DB B9
            out += static_cast<char>(0xB0 + (c - '0'));
        } else {
            out += c;
        }
    }
    return out;
}

const Persian::FormSet* Persian::Forms(char16_t c) {
    if (!InBlock(c)) return nullptr;
    const Tables& t = GetTables();
    return t.hasForms[c - kBlockStart] ? &t.forms[c - kBlockStart] : nullptr;
}

const Persian::LigatureSet* Persian::LamAlef(char16_t c) {
    const Tables& t = GetTables();
    switch (c) {
        case 0x0622:
            return &t.ligatures[0];
        case 0x0623:
            return &t.ligatures[1];
        case 0x0625:
            return &t.ligatures[2];
        case 0x0627:
            return &t.ligatures[3];
        default:
            return nullptr;
    }
}

bool Persian::JoinsLeft(char16_t c) {
    const FormSet* f = Forms(c);
    return f != nullptr && (*f)[2] != 0;
}

bool Persian::JoinsRight(char16_t c) {
    return Forms(c) != nullptr;
}

bool Persian::PrevConnects(std::u16string_view list, int i) {
    if (i <= 0 || static_cast<std::size_t>(i) > list.size()) return false;
    char16_t before = list[i - 1];
    return before != Zwnj && JoinsLeft(before);
}

std::u16string Persian::Shape(std::u16string_view s) {
    return Shape(s, nullptr);
}

std::u16string Persian::Shape(std::u16string_view s, std::vector<int>* source) {
    // Joining looks at the letters only: the marks wait beside the letter they follow.
    std::u16string list;
    std::vector<int> from;                 // index in s of each character of list
    std::vector<std::vector<int>> marks;  // indices in s of the marks after each character of list
    list.reserve(s.size());
    for (std::size_t k = 0; k < s.size(); ++k) {
        if (s[k] == kTatweel) continue;
        if (IsMark(s[k])) {
            if (!list.empty()) marks.back().push_back(static_cast<int>(k));  // a mark on nothing is dropped
            continue;
        }
        list.push_back(s[k]);
        from.push_back(static_cast<int>(k));
        marks.emplace_back();
    }

    std::u16string out;
    out.reserve(s.size());
    if (source) source->clear();
    auto emitMarks = [&](int i) {
        for (int k : marks[static_cast<std::size_t>(i)]) {
            out.push_back(s[static_cast<std::size_t>(k)]);
            if (source) source->push_back(k);
        }
    };
    auto emit = [&](char16_t c, int i) {
        out.push_back(c);
        if (source) source->push_back(from[static_cast<std::size_t>(i)]);
        emitMarks(i);
    };
    const int n = static_cast<int>(list.size());
    for (int i = 0; i < n;) {
        const char16_t c = list[i];
        const FormSet* f = Forms(c);
        if (f == nullptr) {
            if (c != Zwnj) {
                emit(c, i);
            } else {
                emitMarks(i);
            }
            ++i;
            continue;
        }
        const bool prev = PrevConnects(list, i);
        if (c == kLam && i + 1 < n) {
            if (const LigatureSet* lig = LamAlef(list[i + 1])) {
                emit(prev ? (*lig)[1] : (*lig)[0], i);
                emitMarks(i + 1);
                i += 2;
                continue;
            }
        }
        const bool next = (*f)[2] != 0 && i + 1 < n && JoinsRight(list[i + 1]) && list[i + 1] != Zwnj;
        const int form = prev && next ? 3 : prev ? 1 : next ? 2 : 0;
        emit((*f)[form] != 0 ? (*f)[form] : (*f)[0], i);
        ++i;
    }
    return out;
}

Dir Persian::Classify(char16_t c) {
    if (IsDigit(c) || IsLatin(c)) return Dir::Ltr;
    if (IsRtlLetter(c)) return Dir::Rtl;
    return Dir::Neutral;
}

char16_t Persian::Mirror(char16_t c) {
    switch (c) {
        case u'(':
            return u')';
        case u')':
            return u'(';
        case u'<':
            return u'>';
        case u'>':
            return u'<';
        case u'[':
            return u']';
        case u']':
            return u'[';
        case u'\u00AB':
            return u'\u00BB';
        case u'\u00BB':
            return u'\u00AB';
        default:
            return c;
    }
}

// ---- reordering ----------------------------------------------------------------------------------------
//
// The bidirectional algorithm for what the app shows: one right-to-left paragraph per call, no explicit
// embeddings or isolates, every character in the Basic Multilingual Plane. The passes keep the names of
// the standard's rules (weak types W2 to W7, paired brackets N0, neutrals N1/N2, levels I1/I2, reversal
// L2, mirroring L4) so that each can be checked against it; shaping has already dropped the non-joiners.
// W1: a mark takes the type of the character it sits on.

namespace {

enum class BidiType : std::uint8_t { L, R, EN, AN, ES, ET, CS, NI };

BidiType BidiTypeOf(char16_t c) {
    if (Persian::IsLatin(c) || (c >= 0x0370 && c <= 0x058F)) return BidiType::L;  // Greek, Cyrillic, ...
    if ((c >= u'0' && c <= u'9') || (c >= 0x06F0 && c <= 0x06F9)) return BidiType::EN;
    if ((c >= 0x0660 && c <= 0x0669) || c == 0x066B || c == 0x066C) return BidiType::AN;
    switch (c) {
        case u'+':
        case u'-':
            return BidiType::ES;
        case u'#':
        case u'$':
        case u'%':
        case 0x00A2:
        case 0x00A3:
        case 0x00A4:
        case 0x00A5:
        case 0x00B0:
        case 0x00B1:
        case 0x066A:
        case 0x2030:
            return BidiType::ET;
        case u',':
        case u'.':
        case u'/':
        case u':':
        case 0x00A0:
        case 0x060C:
            return BidiType::CS;
        default:
            break;
    }
    if (Persian::IsRtlLetter(c)) return BidiType::R;  // Arabic letters, ؛ and ؟ are strong
    return BidiType::NI;
}

// Strong direction for neutrals and brackets: numbers count as right-to-left (N1).
BidiType Strong(BidiType t) {
    return t == BidiType::L ? BidiType::L : BidiType::R;
}
bool IsStrongish(BidiType t) {
    return t == BidiType::L || t == BidiType::R || t == BidiType::EN || t == BidiType::AN;
}

// The first strong type before i (sos is right-to-left); with numbers when countNumbers.
BidiType StrongBefore(const std::vector<BidiType>& t, std::size_t i, bool countNumbers) {
    while (i-- > 0) {
        if (t[i] == BidiType::L || t[i] == BidiType::R) return t[i];
        if (countNumbers && (t[i] == BidiType::EN || t[i] == BidiType::AN)) return BidiType::R;
    }
    return BidiType::R;
}

void ResolveWeakTypes(std::vector<BidiType>& t) {
    const std::size_t n = t.size();
    // W2: a European number after Arabic letters is an Arabic number.
    for (std::size_t i = 0; i < n; ++i) {
        if (t[i] == BidiType::EN && StrongBefore(t, i, false) == BidiType::R) t[i] = BidiType::AN;
    }
    // W4: one separator between two numbers of the same kind joins them.
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const BidiType a = t[i - 1], b = t[i + 1];
        if (t[i] == BidiType::ES && a == BidiType::EN && b == BidiType::EN) t[i] = BidiType::EN;
        if (t[i] == BidiType::CS && a == b && (a == BidiType::EN || a == BidiType::AN)) t[i] = a;
    }
    // W5: terminators (%, $, ...) next to a European number belong to it.
    for (std::size_t i = 0; i < n; ++i) {
        if (t[i] != BidiType::ET) continue;
        std::size_t end = i;
        while (end < n && t[end] == BidiType::ET)
            ++end;
        const bool touches = (i > 0 && t[i - 1] == BidiType::EN) || (end < n && t[end] == BidiType::EN);
        for (std::size_t k = i; k < end; ++k)
            t[k] = touches ? BidiType::EN : BidiType::NI;  // W6 for the rest
        i = end - 1;
    }
    // W6: the remaining separators are neutral.
    for (BidiType& x : t) {
        if (x == BidiType::ES || x == BidiType::CS) x = BidiType::NI;
    }
    // W7: a European number after left-to-right text is left-to-right.
    for (std::size_t i = 0; i < n; ++i) {
        if (t[i] == BidiType::EN && StrongBefore(t, i, false) == BidiType::L) t[i] = BidiType::L;
    }
}

// N0: a pair of brackets takes one direction, so that both halves stay with what they enclose.
void ResolveBrackets(const std::u16string& s, std::vector<BidiType>& t) {
    constexpr std::size_t MaxDepth = 63;
    struct Open {
        char16_t closer;
        std::size_t at;
    };
    std::vector<Open> stack;
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (t[i] != BidiType::NI) continue;
        const char16_t c = s[i];
        if (c == u'(' || c == u'[' || c == u'{') {
            if (stack.size() == MaxDepth) break;  // the standard stops pairing here
            stack.push_back({c == u'(' ? u')' : c == u'[' ? u']' : u'}', i});
        } else if (c == u')' || c == u']' || c == u'}') {
            for (std::size_t k = stack.size(); k-- > 0;) {
                if (stack[k].closer != c) continue;
                pairs.emplace_back(stack[k].at, i);
                stack.resize(k);
                break;
            }
        }
    }
    std::sort(pairs.begin(), pairs.end());
    for (const auto& [open, close] : pairs) {
        bool embedding = false, opposite = false;
        for (std::size_t k = open + 1; k < close; ++k) {
            if (!IsStrongish(t[k])) continue;
            (Strong(t[k]) == BidiType::R ? embedding : opposite) = true;
        }
        BidiType dir;
        if (embedding) {
            dir = BidiType::R;
        } else if (opposite) {
            dir = StrongBefore(t, open, true) == BidiType::L ? BidiType::L : BidiType::R;
        } else {
            continue;  // nothing strong inside: the brackets are ordinary neutrals
        }
        t[open] = t[close] = dir;
    }
}

// N1/N2: a run of neutrals between two strong sides of the same direction takes it; any other takes the
// paragraph's (right to left). Both ends of the text count as right-to-left.
void ResolveNeutrals(std::vector<BidiType>& t) {
    const std::size_t n = t.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (t[i] != BidiType::NI) continue;
        std::size_t end = i;
        while (end < n && t[end] == BidiType::NI)
            ++end;
        const BidiType before = i > 0 ? Strong(t[i - 1]) : BidiType::R;
        const BidiType after = end < n ? Strong(t[end]) : BidiType::R;
        const BidiType dir = before == after ? before : BidiType::R;
        for (std::size_t k = i; k < end; ++k)
            t[k] = dir;
        i = end - 1;
    }
}

}  // namespace

std::u16string Persian::ToVisual(std::u16string_view logical) {
    return ToVisual(logical, nullptr);
}

std::u16string Persian::ToVisual(std::u16string_view logical, VisualMap* map) {
    if (map) {
        map->source.clear();
        map->rtl.clear();
    }
    if (logical.empty() || !ContainsRtl(logical)) {
        if (map) {
            for (std::size_t k = 0; k < logical.size(); ++k)
                map->source.push_back(static_cast<int>(k));
            map->rtl.assign(logical.size(), false);
        }
        return std::u16string(logical);
    }

    std::vector<int> shapedFrom;
    const std::u16string s = Shape(logical, map ? &shapedFrom : nullptr);
    const std::size_t n = s.size();
    std::vector<BidiType> t(n);
    for (std::size_t i = 0; i < n; ++i)
        t[i] = IsMark(s[i]) && i > 0 ? t[i - 1] : BidiTypeOf(s[i]);
    ResolveWeakTypes(t);
    ResolveBrackets(s, t);
    ResolveNeutrals(t);

    // I2 in a right-to-left paragraph: left-to-right text and numbers one level up, the rest at the
    // paragraph's level. L2 then reverses the whole line and, inside it, each raised run back again:
    // runs from the last to the first, raised runs as they are, the others reversed and mirrored (L4).
    std::vector<bool> raised(n);
    for (std::size_t i = 0; i < n; ++i)
        raised[i] = t[i] != BidiType::R;
    std::u16string out;
    out.reserve(n);
    std::size_t end = n;
    while (end > 0) {
        std::size_t begin = end - 1;
        while (begin > 0 && raised[begin - 1] == raised[end - 1])
            --begin;
        if (raised[begin]) {
            out.append(s, begin, end - begin);
            for (std::size_t k = begin; map && k < end; ++k) {
                map->source.push_back(shapedFrom[k]);
                map->rtl.push_back(false);
            }
        } else {
            for (std::size_t k = end; k-- > begin;) {
                out.push_back(Mirror(s[k]));
                if (map) {
                    map->source.push_back(shapedFrom[k]);
                    map->rtl.push_back(true);
                }
            }
        }
        end = begin;
    }
    return out;
}

float Persian::Measure(std::u16string_view visual, const GlyphAdvances& font) {
    font.Prepare(visual);
    float width = 0;
    for (char16_t c : visual)
        width += font.Advance(c).value_or(0.0f);
    return width;
}

std::u16string Persian::Layout(std::u16string_view logical, const GlyphAdvances& font, float maxWidth) {
    if (logical.empty()) return {};
    if (!ContainsRtl(logical)) return std::u16string(logical);

    std::u16string out;
    bool firstLine = true;
    auto emit = [&](std::u16string_view line) {
        if (!firstLine) out.push_back(u'\n');
        out += ToVisual(line);
        firstLine = false;
    };

    std::size_t paragraphStart = 0;
    while (true) {
        const std::size_t paragraphEnd = std::min(logical.find(u'\n', paragraphStart), logical.size());
        const std::u16string_view paragraph = logical.substr(paragraphStart, paragraphEnd - paragraphStart);

        std::u16string line;
        std::size_t wordStart = 0;
        while (true) {
            const std::size_t wordEnd = std::min(paragraph.find(u' ', wordStart), paragraph.size());
            const std::u16string_view word = paragraph.substr(wordStart, wordEnd - wordStart);
            if (line.empty()) {
                line.assign(word);
            } else {
                std::u16string candidate = line;
                candidate.push_back(u' ');
                candidate += word;
                if (Measure(ToVisual(candidate), font) > maxWidth) {
                    emit(line);
                    line.assign(word);
                } else {
                    line = std::move(candidate);
                }
            }
            if (wordEnd == paragraph.size()) break;
            wordStart = wordEnd + 1;
        }
        emit(line);

        if (paragraphEnd == logical.size()) break;
        paragraphStart = paragraphEnd + 1;
    }
    return out;
}

bool Persian::ContainsRtl(std::string_view utf8) {
    return ContainsRtl(engine::Utf16::FromUtf8(utf8));
}

std::string Persian::Shape(std::string_view utf8) {
    return engine::Utf16::ToUtf8(Shape(engine::Utf16::FromUtf8(utf8)));
}

std::string Persian::ToVisual(std::string_view utf8) {
    return engine::Utf16::ToUtf8(ToVisual(engine::Utf16::FromUtf8(utf8)));
}

std::string Persian::Layout(std::string_view utf8, const GlyphAdvances& font, float maxWidth) {
    return engine::Utf16::ToUtf8(Layout(engine::Utf16::FromUtf8(utf8), font, maxWidth));
}

}  // namespace tutor
