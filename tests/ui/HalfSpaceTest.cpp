// Persian orthography of every text we ship: word forms that Persian writes with a zero-width non-joiner
// (U+200C) between their parts must not appear joined. Without it a letter connects to the next part and
// the word reads differently ("کردهام" instead of "کرده‌ام"). The scan walks the folders as they
// are (new files included) and reports each joined form with its file and line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/io/Regex.h"

namespace fs = std::filesystem;

namespace {

// Persian letters; the same without alef (after an alef a final heh is spoken, "راه"); and without alef
// and waw, after which the plural is written joined ("کالاها", "ابروها").
#define FA_LETTER \
    "\\x{0621}-\\x{063A}\\x{0641}-\\x{064A}\\x{067E}\\x{0686}\\x{0698}\\x{06A9}\\x{06AF}\\x{06CC}"
#define FA_NOT_ALEF \
    "\\x{0621}\\x{0623}-\\x{0626}\\x{0628}-\\x{063A}\\x{0641}-\\x{064A}\\x{067E}\\x{0686}\\x{0698}\\x{06A9}\\x{06AF}\\x{06CC}"
#define FA_PLURAL_BASE \
    "\\x{0621}\\x{0623}-\\x{0626}\\x{0628}-\\x{063A}\\x{0641}-\\x{0647}\\x{064A}\\x{067E}\\x{0686}\\x{0698}\\x{06A9}\\x{06AF}\\x{06CC}"
#define WORD_START "(?<![" FA_LETTER "\\x{200C}])"
#define WORD_END "(?![" FA_LETTER "\\x{200C}])"

struct Rule {
    Rule(const char* name, const char* pattern, std::set<std::string> words)
        : name(name), regex(pattern), words(std::move(words)) {}
    const char* name;
    engine::Regex regex;
    // Words that the pattern matches but that are single words (a spoken heh, an Arabic plural, ...).
    std::set<std::string> words;
};

const std::vector<Rule>& Rules() {
    static const std::vector<Rule> rules = {
        {"the prefix می/نمی of a verb",
         WORD_START
         "ن?می(?:(?:خواه|گیر|توان|دان|زن|پرس|کن|گوی|رسان|رس|ده|شو|آی|بین|شنو|ساز|نویس|خوان|رو|آموز|فهم|"
         "گذار|گذر|مان|کش|خور|بر|آور|گرد|فرست|پذیر|شناس|خند|پوش|نشین|بند|ریز|پز|دو|پر|ترس|خواب|خر|فروش|"
         "گوش|چین|کار|جنب)(?:م|ی|د|یم|ید|ند)|"
         "(?:خواست|گرفت|توانست|دانست|زد|پرسید|کرد|گفت|رسید|داد|شد|آمد|دید|شنید|ساخت|نوشت|خواند|رفت|"
         "آموخت|فهمید|ماند|کشید|خورد|برد|آورد|گشت|فرستاد|شناخت|خندید|پوشید|نشست|بست|ریخت|پخت|دوید|"
         "پرید|ترسید|خوابید|خرید|فروخت|بود)(?:م|ی|یم|ید|ند)?)" WORD_END,
         {}},
        {"an ending after a silent heh (‌ی, ‌ام, ‌ای, ‌ات, ‌اش, ‌ایم, ‌اید, ‌اند)",
         WORD_START "[" FA_LETTER "]*[" FA_NOT_ALEF "]ه(?:ی|ام|ای|ات|اش|ایم|اید|اند)" WORD_END,
         {"آگهی", "الهام", "بدهی", "سهام", "ابهام", "اتهام", "گروهی", "کوهی", "الهی", "تهی", "نهی", "توجهی",
          "فقهی", "بدیهی", "شبهات", "جهات"}},
        {"the plural ‌ها/‌های",
         WORD_START "[" FA_LETTER "]*[" FA_PLURAL_BASE "]ها(?:ی|یی|یم|یت|یش|یمان|یتان|یشان)?" WORD_END,
         {"تنها", "اشتها", "انتها", "رها", "بها", "نهایت", "نهایی", "تنهایی", "بینهایت"}},
        {"the comparative ‌تر/‌ترین",
         WORD_START "(?:دقیق|آهسته|راحت|روان|سریع|محبوب|ساده|سخت|نزدیک|مشخص|کوتاه|جالب|آسان|مهم|آرام|"
                    "درست|طولانی|تازه|آماده|ساکت|شلوغ|خلوت|ارزان|گران|مفید|جدی|عمیق)تر(?:ین|ی|ت)?" WORD_END,
         {}},
        {"a possessive ‌ام/‌ات/‌اش after a final yeh",
         WORD_START "[" FA_LETTER "]{2,}ی(?:ام|ات|اش)" WORD_END,
         {"ادبیات", "جزئیات", "حیات", "مالیات", "محتویات", "عملیات", "نظریات", "تجربیات", "کلیات", "فرضیات",
          "خصوصیات", "اخلاقیات", "ریاضیات"}},
        {"a compound written as one word",
         "(?:بهخوبی|جابهجا|فوقالعاده|بیقاعده|بیصدا|بیکیفیت|بیحوصله|نیمهکاره)",
         {}},
    };
    return rules;
}

struct Finding {
    std::string where;
    std::string word;
    std::string rule;
};

std::vector<Finding> Scan(const std::string& text, const std::string& where) {
    std::vector<Finding> found;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        for (const Rule& rule : Rules()) {
            for (const engine::RegexMatch& m : rule.regex.Matches(line)) {
                if (!rule.words.contains(m.Value()))
                    found.push_back({where + ":" + std::to_string(number), m.Value(), rule.name});
            }
        }
    }
    return found;
}

std::string Describe(const std::vector<Finding>& found) {
    std::string out;
    for (const Finding& f : found)
        out += f.where + ": \"" + f.word + "\" (" + f.rule + ")\n";
    return out;
}

}  // namespace

// The rules themselves: each catches its joined form and passes the written one and the look-alike words.
TEST(HalfSpaceTest, RulesTellJoinedFormsFromWords) {
    struct Case {
        const char* text;
        bool flagged;
    } cases[] = {
        {"میگیری", true},
        {"می‌گیری", false},
        {"نمیتوانم", true},
        {"نمی‌توانم", false},
        {"میخواهد", true},
        {"میکرد", true},
        {"میدان", false},
        {"میز", false},
        {"میکروفون", false},
        {"میوه", false},
        {"میلیون", false},
        {"کردهام", true},
        {"کرده‌ام", false},
        {"جملهی", true},
        {"جمله‌ی", false},
        {"شمارهی", true},
        {"کلمهای", true},
        {"ماهی", false},
        {"راهی", false},
        {"الهام", false},
        {"واژهها", true},
        {"واژه‌ها", false},
        {"درسهای", true},
        {"روزهای", true},
        {"کالاها", false},
        {"تنها", false},
        {"روز‌های", false},
        {"دقیقترت", true},
        {"دقیق‌ترت", false},
        {"بهتر", false},
        {"بیشتر", false},
        {"فعلیات", true},
        {"فعلی‌ات", false},
        {"ادبیات", false},
        {"پیام", false},
        {"بهخوبی", true},
        {"به‌خوبی", false},
        {"مکالمهی روزمره", true},
        {"با Vela حرف بزن", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!Scan(c.text, "case").empty(), c.flagged) << c.text;
}

// Every shipped text: the string table, the Persian literals of the app's folders, the server's tips,
// notes, scenario and glossary texts, and the tools that write texts the learner sees (pack titles).
TEST(HalfSpaceTest, ShippedTextsWriteTheirHalfSpaces) {
    const fs::path root = VELUNORA_SOURCE_DIR;
    const std::set<std::string> extensions = {".cpp", ".h", ".json", ".tsv", ".html"};
    std::vector<Finding> found;
    int scanned = 0;
    for (const char* folder : {"app", "ui", "conversation", "screens", "backend", "server",
                               "resources/Strings", "tools/velunora-tool", "tools/make-speech-packs"}) {
        if (!fs::exists(root / folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            if (!entry.is_regular_file() || !extensions.contains(entry.path().extension().string())) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::vector<Finding> here = Scan(text, fs::relative(entry.path(), root).string());
            found.insert(found.end(), here.begin(), here.end());
            ++scanned;
        }
    }
    ASSERT_GT(scanned, 0) << "no source files under " << root;
    EXPECT_TRUE(found.empty()) << "joined forms that need a half-space (U+200C):\n" << Describe(found);
}
