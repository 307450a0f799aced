// The shipped look: every token file carries every field with a parseable value and readable colour pairs
// (WCAG contrast ratios computed from the files), the string table has every key the app asks for with
// the right placeholders, and the generated icons are white on transparent with arrows that point the
// right-to-left way. Icons and the logo are made by scripts/setup.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <numeric>
#include <regex>
#include <set>
#include <sstream>

#include "engine/math/Color.h"

namespace {

// The macro has to expand to a string literal, since it is joined to the next literal at compile
// time. The trailing slash lets callers append a relative path directly.
const std::string Root = VELUNORA_SOURCE_DIR "/resources/";

// Throws when the file cannot be opened or is not valid JSON. GoogleTest reports an exception that
// leaves a test body as a failure of that test.
nlohmann::json ReadJson(const std::string& path) {
    std::ifstream in(path);
    // Checked first so that the message names the path; parsing an unopened stream would only
    // report a syntax error.
    if (!in) throw std::runtime_error("cannot open " + path);
    return nlohmann::json::parse(in);
}

// WCAG relative luminance, from 0 for black to 1 for white. Alpha is not read, so a translucent
// colour counts as if it were opaque.
double Luminance(engine::Color c) {
    auto channel = [](float v) {
        // Snaps the channel to the nearest 8-bit step, the precision of a hex colour, which
        // removes float noise: 0.5 becomes 128/255.
        double d = std::round(v * 255.0) / 255.0;
        // Undoes the sRGB curve, which is a straight line near black and a power above that.
        return d <= 0.04045 ? d / 12.92 : std::pow((d + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

// The lighter colour goes on top, so the argument order does not matter and the result is at least
// 1. White on black gives 1.05 / 0.05 = 21, the largest ratio.
double Contrast(engine::Color a, engine::Color b) {
    double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Each name is part of a token file's name and must also equal the "theme" value inside that file.
const char* const Themes[] = {"dark", "light", "kids"};

// The colours of a theme file must match this list exactly, so a new token has to be added here
// and to all three files.
const char* const ColorTokens[] = {"bg",          "surface",     "surface2",  "line",           "lineStrong",
                                   "text",        "text2",       "primary",   "primaryPressed", "onPrimary",
                                   "primarySoft", "accent",      "onAccent",  "accentSoft",     "accentFg",
                                   "warning",     "warningSoft", "warningFg", "stage",          "scrim"};

}  // namespace

TEST(TokenFiles, CarryEveryField) {
    const char* const types[] = {"title", "heading", "body", "caption", "button"};
    const char* const radii[] = {"sm", "md", "lg", "pill"};
    // Sizes that must be whole numbers. stageRatio and eyeLine are checked on their own below
    // because they are not held to that.
    const char* const intSizes[] = {"touchMin", "button",       "iconButton",    "mic",       "micRingMax",
                                    "chip",     "tag",          "navBar",        "statusBar", "gestureInset",
                                    "icon",     "screenMargin", "bubbleMaxWidth"};
    for (const char* theme : Themes) {
        SCOPED_TRACE(theme);
        const nlohmann::json t = ReadJson(Root + "Tokens/tokens." + theme + ".json");
        EXPECT_EQ(t.at("theme"), theme);
        // With the count equal and every listed name present, the file can have no extra colour.
        // The radius, type and size sections are not counted, so additions there pass.
        ASSERT_EQ(t.at("color").size(), std::size(ColorTokens));
        for (const char* token : ColorTokens) {
            // Stops before the lookup below: operator[] on a const JSON object needs the key to
            // exist, whereas at() throws.
            ASSERT_TRUE(t["color"].contains(token)) << token;
            EXPECT_TRUE(engine::Color::ParseHtml(t["color"][token].get<std::string>()).has_value()) << token;
        }
        for (const char* type : types) {
            const nlohmann::json& s = t.at("type").at(type);
            EXPECT_TRUE(s.at("font").is_string()) << type;
            EXPECT_TRUE(s.at("size").is_number_integer()) << type;
            // Strictly greater: a line height equal to the font size fails.
            EXPECT_GT(s.at("lineHeight").get<int>(), s.at("size").get<int>()) << type;
            const int weight = s.at("weight").get<int>();
            // Both ends are allowed, so 400 and 800 pass.
            EXPECT_TRUE(weight >= 400 && weight <= 800) << type;
        }
        for (const char* r : radii)
            EXPECT_TRUE(t.at("radius").at(r).is_number_integer()) << r;
        for (const char* s : intSizes)
            EXPECT_TRUE(t.at("size").at(s).is_number_integer()) << s;
        const double stage = t.at("size").at("stageRatio").get<double>();
        // Both limits are exclusive: 0.35 and 0.5 themselves fail.
        EXPECT_TRUE(stage > 0.35 && stage < 0.5) << "the transcript needs the rest of the screen";
        EXPECT_TRUE(t.at("size").at("eyeLine").is_number());
    }
}

// Kids is compared with dark only; the light theme's sizes play no part.
TEST(TokenFiles, KidsTypeIsLarger) {
    const nlohmann::json dark = ReadJson(Root + "Tokens/tokens.dark.json");
    const nlohmann::json kids = ReadJson(Root + "Tokens/tokens.kids.json");
    for (const char* type : {"title", "heading", "body", "caption", "button"}) {
        EXPECT_GT(kids["type"][type]["size"].get<int>(), dark["type"][type]["size"].get<int>()) << type;
    }
    // Unlike the type sizes above, the button size may be equal. This "button" is in the size
    // section, not the text style of the same name.
    EXPECT_GE(kids["size"]["button"].get<int>(), dark["size"]["button"].get<int>());
}

TEST(TokenFiles, TextPairsReachContrastFourAndAHalf) {
    // The foreground comes first in each pair. The order only matters for the messages, since the
    // ratio is symmetric.
    const std::pair<const char*, const char*> pairs[] = {
        {"text", "bg"},         {"text", "surface"},          {"text2", "bg"},      {"onPrimary", "primary"},
        {"onAccent", "accent"}, {"warningFg", "warningSoft"}, {"text2", "surface"}, {"accentFg", "surface"}};
    for (const char* theme : Themes) {
        // The colour section is copied out of the temporary document, so it stays valid after the
        // rest is destroyed.
        const nlohmann::json c = ReadJson(Root + "Tokens/tokens." + theme + ".json")["color"];
        std::string line = std::string(theme) + ":";
        for (auto [fg, bg] : pairs) {
            const double ratio = Contrast(*engine::Color::ParseHtml(c[fg].get<std::string>()),
                                          *engine::Color::ParseHtml(c[bg].get<std::string>()));
            // 4.5 is the WCAG AA minimum for text of normal size.
            EXPECT_GE(ratio, 4.5) << theme << " " << fg << " on " << bg;
            char buf[64];
            // The longest pair, warningFg on warningSoft, needs under 30 characters, so the line
            // piece fits the buffer with room to spare.
            std::snprintf(buf, sizeof buf, " %s/%s %.2f", fg, bg, ratio);
            line += buf;
        }
        // Printed on success too, so the log shows how close each pair is to the limit.
        std::printf("%s\n", line.c_str());
    }
}

TEST(StringTable, HasEveryKeyWithItsPlaceholders) {
    // Only keys whose text takes a value are listed; for every other key the test expects no
    // placeholder.
    const std::map<std::string, std::set<std::string>> placeholders = {
        {"credits.package", {"n"}},    {"home.credit_value", {"n"}},
        {"home.streak_value", {"n"}},  {"home.vocab_due", {"n"}},
        {"topic.meta", {"n"}},         {"error.wait_minutes", {"n"}},
        {"error.wait_seconds", {"n"}}, {"error.too_many_requests_wait", {"wait"}}};
    const char* const keys[] = {"common.back",
                                "common.credit",
                                "common.later",
                                "common.level",
                                "common.send",
                                "conv.add_word",
                                "conv.better",
                                "conv.cut",
                                "conv.listening",
                                "conv.listening_hint",
                                "conv.no_speech",
                                "conv.no_speech_hint",
                                "conv.playing",
                                "conv.replay",
                                "conv.slow",
                                "conv.speaking",
                                "conv.speaking_hint",
                                "conv.status_listening",
                                "conv.status_ready",
                                "conv.status_speaking",
                                "conv.status_thinking",
                                "conv.status_waiting",
                                "conv.talk",
                                "conv.talk_hint",
                                "conv.thinking",
                                "conv.thinking_hint",
                                "conv.your_turn",
                                "conv.your_turn_hint",
                                "credits.buy",
                                "credits.empty_body",
                                "credits.empty_title",
                                "credits.package",
                                "credits.popular",
                                "error.code_expired",
                                "error.code_locked",
                                "error.invalid_phone",
                                "error.no_code",
                                "error.no_connection",
                                "error.server",
                                "error.too_many_requests",
                                "error.too_many_requests_wait",
                                "error.wait_minutes",
                                "error.wait_seconds",
                                "home.credit_value",
                                "home.free_talk",
                                "home.free_talk_body",
                                "home.level_check",
                                "home.level_check_body",
                                "home.nudge",
                                "home.recommended",
                                "home.stars",
                                "home.streak",
                                "home.streak_value",
                                "home.topics_title",
                                "home.vocab",
                                "home.vocab_due",
                                "login.enter",
                                "login.phone_label",
                                "login.send_code",
                                "nav.home",
                                "nav.profile",
                                "nav.shop",
                                "nav.words",
                                "otp.empty",
                                "otp.error",
                                "otp.label",
                                "topic.meta"};
    const nlohmann::json table = ReadJson(Root + "Strings/strings.fa.json");
    // Captures the name between braces, lower-case letters only: "{n}" gives "n", while "{n1}" or
    // "{N}" would go unnoticed.
    const std::regex placeholder(R"(\{([a-z]+)\})");
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(table.contains(key));
        const std::string text = table[key].get<std::string>();
        EXPECT_FALSE(text.empty());
        // A set, so a placeholder used twice in one text counts once and order does not matter.
        std::set<std::string> names;
        // The iterator points into text, so text must be a named string that outlives the loop.
        for (std::sregex_iterator m(text.begin(), text.end(), placeholder), end; m != end; ++m) {
            names.insert((*m)[1]);
        }
        // "tutor" is accepted in any text without being listed above, so it is removed before the
        // comparison.
        names.erase("tutor");
        auto expected = placeholders.find(key);
        // Fails both ways: a text for "error.wait_minutes" without {n} gives an empty set instead
        // of {"n"}, and an unexpected placeholder in another key leaves a name too many.
        EXPECT_EQ(names, expected != placeholders.end() ? expected->second : std::set<std::string>{});
    }
    // Every listed key was found above, so equal sizes mean the table has no others. This needs
    // the list to be free of duplicates.
    EXPECT_EQ(table.size(), std::size(keys)) << "the table holds keys nobody looks up";
}

TEST(Icons, AreWhiteOnTransparentAndPointTheRightToLeftWay) {
    std::ifstream map(VELUNORA_SOURCE_DIR "/tools/icons/icons.txt");
    ASSERT_TRUE(map.good());
    std::string line;
    std::map<std::string, std::vector<int>> extents;  // name → vertical extent of each pixel column
    int names = 0;
    while (std::getline(map, line)) {
        // Blank lines and lines starting with '#' are not icons, so they do not add to the count
        // checked below.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name;
        // Only the first field, the icon's name, matters here; the rest of the line is ignored.
        fields >> name;
        ++names;
        const std::string path = Root + "Icons/" + name + ".png";
        int w = 0, h = 0, n = 0;
        // Asking for 4 channels makes every pixel four bytes whatever the file holds, which the
        // indexing below relies on. n receives the file's own channel count.
        stbi_uc* px = stbi_load(path.c_str(), &w, &h, &n, 4);
        ASSERT_NE(px, nullptr) << path << " is missing: run scripts/setup";
        EXPECT_EQ(w, 128);
        EXPECT_EQ(h, 128);
        // Starting values for a column without pixels: the first visible one replaces both, and a
        // bottom still at -1 later marks the column as empty.
        std::vector<int> top(w, h), bottom(w, -1);
        int opaque = 0, coloured = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const stbi_uc* p = px + (std::size_t(y) * w + x) * 4;
                // The colour of a fully transparent pixel cannot be seen, so it is ignored. Partly
                // transparent edge pixels do count and must be pure white as well, or a tinted
                // icon would show a fringe.
                if (p[3] == 0) continue;
                ++opaque;
                if (p[0] != 255 || p[1] != 255 || p[2] != 255) ++coloured;
                top[x] = std::min(top[x], y);
                bottom[x] = std::max(bottom[x], y);
            }
        }
        // Freed before the checks, as everything they need is already in the counters and the two
        // vectors.
        stbi_image_free(px);
        EXPECT_GT(opaque, 200) << name << " is empty";
        EXPECT_EQ(coloured, 0) << name << " is not white";
        std::vector<int>& e = extents[name];
        // Both rows are included, hence the + 1: top 60 and bottom 67 make an extent of 8. Empty
        // columns give 0, so they add nothing to the sums below.
        for (int x = 0; x < w; ++x)
            e.push_back(bottom[x] < 0 ? 0 : bottom[x] - top[x] + 1);
    }
    // Exact, so adding or removing an icon in the list means updating this number.
    EXPECT_EQ(names, 25);

    // An arrow is taller on the side of its head; a chevron on the side it opens to.
    auto tallerOnTheLeft = [&](const std::string& name) {
        // at() throws for a name that the icon list did not contain, instead of comparing an empty
        // entry.
        const std::vector<int>& e = extents.at(name);
        // For a 128-pixel icon the left half is columns 0 to 63. Equal sums count as not taller on
        // the left.
        const auto half = e.begin() + static_cast<long>(e.size() / 2);
        return std::accumulate(e.begin(), half, 0) > std::accumulate(half, e.end(), 0);
    };
    EXPECT_TRUE(tallerOnTheLeft("ic_forward")) << "forward must point left";
    EXPECT_FALSE(tallerOnTheLeft("ic_back")) << "back must point right";
    // A chevron that points left has its tip there and its open end on the right, so its right
    // half is taller. The expected answer is therefore the opposite of the one for the forward
    // arrow.
    EXPECT_FALSE(tallerOnTheLeft("ic_chevron_forward")) << "the forward chevron must point left";
}

TEST(Brand, LogoIsASquareImage) {
    int w = 0, h = 0, n = 0;
    stbi_uc* px = stbi_load((Root + "Brand/velunora-logo.png").c_str(), &w, &h, &n, 4);
    ASSERT_NE(px, nullptr) << "resources/Brand/velunora-logo.png is missing: run scripts/setup";
    stbi_image_free(px);
    // The image must be square and at least 256 pixels wide, but no exact size is required.
    EXPECT_EQ(w, h);
    EXPECT_GE(w, 256);
}
