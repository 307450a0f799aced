// The theme holder: lazy loading of the persisted theme, the dark fallback and the missing-tokens error,
// Set persisting its choice, colour look-ups with the magenta fallback, and the text-style mapping.
#include <gtest/gtest.h>

#include "engine/core/Errors.h"
#include "engine/io/SettingsStore.h"
#include "tests/ui/TempResources.h"
#include "ui/Theme.h"

using namespace tutor;

namespace {

// A minimal token file: the colours given, every other colour "#000000".
std::string TokenJson(const std::string& theme, const std::string& bg, const std::string& extra = "") {
    // The theme name goes inside the file and is independent of the file's own name, so a test can
    // make the two differ. The extra text is spliced into the color object straight after "text",
    // so it has to begin with a comma. Heading, caption and button give just a size, which
    // exercises partly filled styles, and "unknown" exercises a key of an unexpected shape.
    return R"({"theme": ")" + theme + R"(", "color": {"bg": ")" + bg + R"(", "text": "#FFFFFF")" + extra +
           R"(}, "type": {"body": {"font": "x", "size": 15, "lineHeight": 24, "weight": 400},
              "title": {"size": 24, "lineHeight": 36, "weight": 800},
              "heading": {"size": 18}, "caption": {"size": 12}, "button": {"size": 16}},
              "radius": {"sm": 8, "md": 12, "lg": 20, "pill": 999},
              "size": {"button": 52, "chip": 32, "navBar": 64, "bubbleMaxWidth": 280, "stageRatio": 0.42},
              "unknown": [1, 2, 3]})";
}

// Theme keeps static state, so each test starts unloaded, with an empty temporary resource root
// and its own settings file inside it. A test writes the token files it needs before the first
// look-up, because that look-up triggers the load.
class ThemeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Theme::Unload();
        store = std::make_unique<engine::SettingsStore>(res.Dir() / "settings.db");
        Theme::UseSettings(store.get());
    }
    // The store is detached here because Theme holds a raw pointer to it, and the fixture's
    // members are destroyed after TearDown.
    void TearDown() override {
        Theme::UseSettings(nullptr);
        Theme::Unload();
    }

    // Declared before the store, so it is destroyed after it: the settings file's owner is gone
    // before the folder is removed.
    TempResources res;
    std::unique_ptr<engine::SettingsStore> store;
};

}  // namespace

TEST_F(ThemeTest, FirstLookUpLoadsTheDarkThemeWhenNothingIsStored) {
    res.Write("Tokens/tokens.dark.json", TokenJson("dark", "#102030"));
    res.Write("Tokens/tokens.light.json", TokenJson("light", "#FFFFFF"));
    // Asking for the name does not trigger loading; the colour look-up on the next line does.
    EXPECT_EQ(Theme::Name(), "");
    EXPECT_EQ(Theme::C("bg"), (engine::Color{0x10 / 255.f, 0x20 / 255.f, 0x30 / 255.f, 1}));
    EXPECT_EQ(Theme::Name(), "dark");
    EXPECT_FALSE(store->Has("theme"));  // loading never writes the setting
}

TEST_F(ThemeTest, LazyLoadingFollowsTheStoredTheme) {
    res.Write("Tokens/tokens.dark.json", TokenJson("dark", "#000000"));
    res.Write("Tokens/tokens.light.json", TokenJson("light", "#FFFFFF"));
    store->SetText("theme", "light");
    // Size triggers the lazy load just as C does. Both files hold the same 52, so it is the name
    // check that proves which one was read.
    EXPECT_EQ(Theme::Size().button, 52);
    EXPECT_EQ(Theme::Name(), "light");
    EXPECT_EQ(Theme::Radius().md, 12);
}

TEST_F(ThemeTest, SetPersistsAndLoads) {
    res.Write("Tokens/tokens.dark.json", TokenJson("dark", "#000000"));
    res.Write("Tokens/tokens.kids.json", TokenJson("kids", "#FFEEDD"));
    Theme::Set("kids");
    EXPECT_TRUE(Theme::Kids());
    EXPECT_EQ(Theme::C("bg"), *engine::Color::ParseHtml("#FFEEDD"));
    // A second store opened on the same file sees the value while the first is still alive, so Set
    // must have written it out before returning.
    engine::SettingsStore reopened(store->File());  // saved, not just pending
    EXPECT_EQ(reopened.GetText("theme"), "kids");
}

TEST_F(ThemeTest, MissingThemeFallsBackToDarkByItsOwnName) {
    res.Write("Tokens/tokens.dark.json", TokenJson("dark", "#000000"));
    Theme::Set("kids");
    EXPECT_FALSE(Theme::Kids());
    EXPECT_EQ(Theme::Name(), "dark");
    EXPECT_EQ(store->GetText("theme"), "kids");  // the choice is kept for when the file ships
}

TEST_F(ThemeTest, NameComesFromTheFileNotTheRequest) {
    res.Write("Tokens/tokens.dark.json", TokenJson("dark", "#000000"));
    // The file is found as "fancy" but declares "kids", and both Name and Kids follow the
    // declaration.
    res.Write("Tokens/tokens.fancy.json", TokenJson("kids", "#000000"));
    Theme::Load("fancy");
    EXPECT_EQ(Theme::Name(), "kids");
    EXPECT_TRUE(Theme::Kids());
}

TEST_F(ThemeTest, NoTokensAtAllIsAnError) {
    try {
        // Neither the light file nor the dark fallback exists, so there is nothing left to try.
        Theme::Load("light");
        FAIL() << "expected InvalidOperation";
    } catch (const engine::InvalidOperation& e) {
        EXPECT_STREQ(e.what(), "design tokens are missing from Resources/Tokens");
    }
    // The failed load leaves the theme unloaded, so a look-up tries again and throws instead of
    // answering magenta.
    EXPECT_THROW(Theme::C("bg"), engine::InvalidOperation);
}

TEST_F(ThemeTest, SetWithoutASettingsStoreFails) {
    res.Write("Tokens/tokens.dark.json", TokenJson("dark", "#000000"));
    Theme::UseSettings(nullptr);
    EXPECT_THROW(Theme::Set("light"), engine::InvalidOperation);
    EXPECT_EQ(Theme::C("text"), engine::Color::White());  // lazy loading still works: dark
}

TEST_F(ThemeTest, ColourLookUps) {
    // Eight digits carry alpha last: 0x44 is 68 of 255. The scrim value shows that a colour name
    // parses too.
    res.Write("Tokens/tokens.dark.json",
              TokenJson("dark", "#11223344", R"(, "line": "not a colour", "scrim": "red")"));
    res.Write("Tokens/tokens.light.json", TokenJson("light", "#ABC"));
    Theme::Load("dark");
    const engine::Color magenta{1, 0, 1, 1};
    struct Case {
        const char* token;
        engine::Color expected;
    } cases[] = {
        {"bg", *engine::Color::ParseHtml("#11223344")},
        {"scrim", engine::Color{1, 0, 0, 1}},
        {"line", magenta},     // does not parse
        {"surface", magenta},  // absent from the file: an empty string does not parse either
        {"primaryPressed", magenta},
        {"nonsense", magenta},  // not a token
        {"Bg", magenta},        // names are exact
        {"", magenta},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Theme::C(k.token), k.expected) << k.token;

    // A second load replaces every colour.
    Theme::Load("light");
    // The light file says "#ABC"; each short digit is doubled.
    EXPECT_EQ(Theme::C("bg"), *engine::Color::ParseHtml("#AABBCC"));
    // The dark file made scrim red and the light file lacks it, so red here would mean a colour
    // leaked from the earlier load.
    EXPECT_EQ(Theme::C("scrim"), magenta);
}

TEST_F(ThemeTest, TextStyles) {
    res.Write("Tokens/tokens.dark.json", TokenJson("dark", "#000000"));
    EXPECT_EQ(Theme::Type(TextStyle::Title).size, 24);
    EXPECT_EQ(Theme::Type(TextStyle::Heading).size, 18);
    EXPECT_EQ(Theme::Type(TextStyle::Body).size, 15);
    EXPECT_EQ(Theme::Type(TextStyle::Caption).size, 12);
    EXPECT_EQ(Theme::Type(TextStyle::Button).size, 16);
    // Values outside the enum fall back to the body style, whose size is 15 and line height 24.
    EXPECT_EQ(Theme::Type(static_cast<TextStyle>(17)).size, 15);
    EXPECT_EQ(Theme::Type(static_cast<TextStyle>(-1)).lineHeight, 24);
    EXPECT_EQ(Theme::Type(TextStyle::Title).font, "");  // absent fields keep their defaults
}

TEST_F(ThemeTest, ShippedThemesLoad) {
    // The resource root is now the temporary folder, so the real files are copied in from the
    // previous root first.
    for (const char* name : {"dark", "light", "kids"})
        res.Copy(std::string("Tokens/tokens.") + name + ".json");
    for (const char* name : {"dark", "light", "kids"}) {
        Theme::Load(name);
        EXPECT_EQ(Theme::Name(), name);
        // A missing or unparsable token reads as magenta, so this catches a shipped file without a
        // usable primary colour.
        EXPECT_NE(Theme::C("primary"), engine::Color::Magenta());
        EXPECT_GT(Theme::Size().stageRatio, 0.3f);
    }
}
