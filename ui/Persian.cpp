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
    return c == 0x0640 || (c >= 0x064B && c <= 0x065F) || c == 0x0670;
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
    std::u16string list;
    list.reserve(s.size());
    for (char16_t c : s) {
        if (!IsMark(c)) list.push_back(c);
    }

    std::u16string out;
    out.reserve(list.size());
    const int n = static_cast<int>(list.size());
    for (int i = 0; i < n;) {
        const char16_t c = list[i];
        const FormSet* f = Forms(c);
        if (f == nullptr) {
            if (c != Zwnj) out.push_back(c);
            ++i;
            continue;
        }
        const bool prev = PrevConnects(list, i);
        if (c == kLam && i + 1 < n) {
            if (const LigatureSet* lig = LamAlef(list[i + 1])) {
                out.push_back(prev ? (*lig)[1] : (*lig)[0]);
                i += 2;
                continue;
            }
        }
        const bool next = (*f)[2] != 0 && i + 1 < n && JoinsRight(list[i + 1]) && list[i + 1] != Zwnj;
        const int form = prev && next ? 3 : prev ? 1 : next ? 2 : 0;
        out.push_back((*f)[form] != 0 ? (*f)[form] : (*f)[0]);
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

std::u16string Persian::ToVisual(std::u16string_view logical) {
    if (logical.empty() || !ContainsRtl(logical)) return std::u16string(logical);

    const std::u16string s = Shape(logical);
    const std::size_t n = s.size();
    std::vector<Dir> d(n);
    for (std::size_t i = 0; i < n; ++i)
        d[i] = Classify(s[i]);

    // Neutrals: the pass only ever rewrites indices at or before the one it stands on, so the first strong
    // direction after each index can be taken from the unresolved classes, collected right to left.
    std::vector<Dir> after(n, Dir::Rtl);
    for (std::size_t k = n; k-- > 1;)
        after[k - 1] = d[k] != Dir::Neutral ? d[k] : after[k];
    for (std::size_t i = 0; i < n; ++i) {
        if (d[i] != Dir::Neutral) continue;
        const Dir before = i > 0 ? d[i - 1] : Dir::Rtl;  // d[i - 1] is already resolved
        d[i] = before == after[i] ? before : Dir::Rtl;
    }

    // Runs from the last to the first; right-to-left runs reversed and mirrored.
    std::u16string out;
    out.reserve(n);
    std::size_t end = n;
    while (end > 0) {
        std::size_t begin = end - 1;
        while (begin > 0 && d[begin - 1] == d[end - 1])
            --begin;
        if (d[begin] == Dir::Ltr) {
            out.append(s, begin, end - begin);
        } else {
            for (std::size_t k = end; k-- > begin;)
                out.push_back(Mirror(s[k]));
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
