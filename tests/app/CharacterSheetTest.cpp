// The character sheet in the whole app, against a velunora-server whose catalogue holds the shipped
// characters: the tabs and the four card states, a download with its bar ending with the character on
// stage, unlocking with credits (the credit chip after it, the shortfall when the balance falls short), a
// catalogue refresh that leaves a confirmation alone, and the voice sheet taking the sheet's place.
#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/core/Scheduler.h"
#include "engine/io/Resources.h"
#include "engine/scene/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "tests/app/AppFixture.h"
#include "tools/make-characters/Characters.h"

using namespace tutor;
using namespace tutor::testing;

namespace {

std::string AsText(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A development server (codes in the answers) whose catalogue is the shipped characters, a new learner's
// 400 credits buying 50 minutes.
struct CatalogueBackend {
    CatalogueBackend()
        : process(std::filesystem::path(VELUNORA_BINARY_DIR) / "bin" / "velunora-server", Args()) {}

    std::vector<std::string> Args() {
        const std::string thumb = AsText(engine::Resources::LoadBytes("Characters/vela_thumb"));
        dir.Write("characters/vela.glb", AsText(engine::Resources::LoadBytes("Characters/Base_Female")));
        dir.Write("characters/vela.png", thumb);
        std::string entries = R"({"id": "vela", "name": "Vela", "tagline": "Warm and patient",
            "file": "vela.glb", "thumb_file": "vela.png", "price_credits": 0, "voice": 1,
            "category": "cartoon", "gender": "f"})";
        for (const characters::CharacterFile& c :
             {characters::MakeMika(), characters::MakeArman(), characters::MakeRobo()}) {
            dir.Write("characters/" + c.FileName, AsText(c.Bytes));
            dir.Write("characters/" + c.Id + ".png", thumb);
            sizes[c.Id] = c.Bytes.size();
            nlohmann::json entry = {{"id", c.Id},
                                    {"name", c.Name},
                                    {"tagline", c.Tagline},
                                    {"persona", c.Persona},
                                    {"file", c.FileName},
                                    {"thumb_file", c.Id + ".png"},
                                    {"price_credits", c.PriceCredits},
                                    {"voice", c.Voice},
                                    {"category", c.Category},
                                    {"gender", c.Gender}};
            entries += ", " + entry.dump();
        }
        dir.Write("characters/catalogue.json", "[" + entries + "]");
        return {"--dev",
                "--data",
                (dir / "data").string(),
                "--sms-spool",
                (dir / "outbox").string(),
                "--sms-delay-ms",
                "0",
                "--characters",
                (dir / "characters").string(),
                "--free-credits",
                "400",
                "--credits-per-minute",
                "8"};
    }

    TempDir dir;
    std::map<std::string, std::size_t> sizes;
    ServerProcess process;
};

class CharacterSheetTest : public AppTest {
  protected:
    static CatalogueBackend& Server() {
        static CatalogueBackend backend;
        return backend;
    }

    // A new learner, signed in with a profile, on the conversation screen with the catalogue loaded and
    // the built-in character on stage.
    void StartConversation() {
        ApiClient client(Server().process.Url(), TokenStore());
        const std::string phone = NewPhone();
        OtpResponse otp = engine::RunSync(client.RequestOtp(phone));
        engine::RunSync(client.VerifyOtp(phone, otp.dev_code));
        engine::RunSync(client.SaveProfile("adult", "travel", "A2"));
        PointAt(Server().process.Url());
        Launch();
        ASSERT_TRUE(StepUntil([&] { return app->ActiveScreenName() == "Home" && app->RunningTasks() == 0; }));
        app->ShowConversationScreen();
        app->Spawn(app->RefreshCharacters(app->Lifetime()), "characters");
        ASSERT_TRUE(StepUntil([&] { return app->Characters().size() == 4 && OnStage("vela"); }));
    }
    bool OnStage(const std::string& id) {
        engine::Node* node = app->StageAvatarObject();
        return node != nullptr && node->Name() == "Character" && app->CurrentCharacter() == id &&
               app->RunningTasks() == 0;
    }
    void OpenSheet() {
        Tap(Find("Conversation/Character"));
        ASSERT_TRUE(StepUntil([&] { return app->RunningTasks() == 0; }));
        ASSERT_NE(Find("Sheet/Panel/Body/CharList"), nullptr);
    }
    // The card of the character named name in the shown list, or null.
    engine::RectTransform* Card(const std::string& name) {
        for (engine::RectTransform* card : host.Ui().FindAll("CharList/Scroll/Viewport/Content/Card"))
            if (card->Find("Texts/Name")->GetComponent<PersianLabel>()->Value() == name) return card;
        return nullptr;
    }
    // What the card shows at the row's end: "check", or its state text.
    std::string StateOf(const std::string& name) {
        engine::RectTransform* card = Card(name);
        if (card == nullptr) return "(no card " + name + ")";
        if (card->Find("Check") != nullptr) return "check";
        engine::RectTransform* state = card->Find("State");
        if (state == nullptr) state = card->Find("Price/State");
        return state != nullptr ? state->GetComponent<PersianLabel>()->Value() : "(no state)";
    }
    void ChooseTab(int n) {
        Tap(Child(Find("Sheet/Panel/Body/Tabs"), n));
        ASSERT_NE(Find("Sheet/Panel/Body/CharList"), nullptr);
    }
    bool TabSelected(int n) {
        return Child(Find("Sheet/Panel/Body/Tabs"), n)->GetComponent<engine::Image>()->color ==
               Theme::C("primary");
    }
    std::string Credits() { return Text("Conversation/Credits/Label"); }
};

}  // namespace

TEST_F(CharacterSheetTest, TabsListTheCategoriesAndCardsShowTheirStateUntilADownloadPutsOneOnStage) {
    StartConversation();
    OpenSheet();
    // The current character's category first, its card marked; the free VRM one still to download.
    EXPECT_TRUE(TabSelected(0));
    EXPECT_FALSE(TabSelected(1));
    EXPECT_EQ(StateOf("Vela"), "check");
    const std::size_t mb = std::max<std::size_t>(1, Server().sizes["mika"] / 1048576);
    EXPECT_EQ(StateOf("Mika"), "دانلود · " + Strings::Fa(static_cast<std::int64_t>(mb)) + " مگ");
    EXPECT_EQ(Card("Arman"), nullptr);
    // The thumbnails replace the initials once loaded.
    ASSERT_TRUE(StepUntil([&] { return Card("Mika")->Find("Circle/Thumb") != nullptr; }));
    EXPECT_FALSE(Card("Mika")->Find("Circle/Initial")->activeSelf());

    ChooseTab(1);
    EXPECT_TRUE(TabSelected(1));
    EXPECT_EQ(StateOf("Arman"), "۳۸ دقیقه");
    EXPECT_EQ(Card("Mika"), nullptr);
    ChooseTab(2);
    EXPECT_EQ(StateOf("Robo"), "۱۹ دقیقه");

    // The download shows its bar filling, then the loading lane, then the character stands on stage.
    ChooseTab(0);
    Tap(Card("Mika"));
    ASSERT_NE(Find("Sheet/Panel/Body/Track/Fill"), nullptr);
    std::vector<float> fills;
    std::string lastPercent;
    bool sawLane = false;
    ASSERT_TRUE(StepUntil([&] {
        if (engine::RectTransform* fill = Find("Sheet/Panel/Body/Track/Fill")) {
            fills.push_back(fill->anchorMax().x);
            lastPercent = Text("Sheet/Panel/Body/Percent");
        }
        sawLane |= Find("Sheet/Panel/Body/Lane/Runner") != nullptr;
        return OnStage("mika");
    }));
    ASSERT_FALSE(fills.empty());
    EXPECT_TRUE(std::is_sorted(fills.begin(), fills.end()));
    EXPECT_FLOAT_EQ(fills.back(), 1.0f);
    EXPECT_EQ(lastPercent, "۱۰۰٪");
    EXPECT_TRUE(sawLane);
    EXPECT_EQ(Find("Sheet"), nullptr);
    EXPECT_EQ(Text("Conversation/Character/Label"), "Mika");

    // Now the built-in character is free and installed, the new one current; tapping it only closes.
    OpenSheet();
    EXPECT_EQ(StateOf("Mika"), "check");
    EXPECT_EQ(StateOf("Vela"), "رایگان");
    Tap(Card("Mika"));
    EXPECT_EQ(Find("Sheet"), nullptr);
    EXPECT_EQ(app->CurrentCharacter(), "mika");
}

TEST_F(CharacterSheetTest, UnlockingSpendsMinutesShownOnTheChipAndAShortBalanceOffersTheShop) {
    StartConversation();
    EXPECT_EQ(Credits(), "۵۰ دقیقه");
    OpenSheet();
    ChooseTab(2);
    Tap(Card("Robo"));
    EXPECT_EQ(
        Text("Sheet/Panel/Body/Offer"),
        "با ۱۹ دقیقه از اعتبارت (۵۰ دقیقه داری) این کاراکتر برای همیشه باز می‌شود.");
    EXPECT_EQ(Find("Sheet/Panel/Body/Buy"), nullptr);
    // Back to the list, and again to the confirmation: the list keeps the tab.
    Tap(Find("Sheet/Panel/Body/Back"));
    EXPECT_NE(Card("Robo"), nullptr);
    Tap(Card("Robo"));

    Tap(Find("Sheet/Panel/Body/Unlock"));
    ASSERT_TRUE(StepUntil([&] { return OnStage("robo"); }));
    // 400 − 150 credits at 8 a minute.
    EXPECT_EQ(Credits(), "۳۱ دقیقه");
    EXPECT_EQ(Find("Sheet"), nullptr);

    OpenSheet();
    EXPECT_TRUE(TabSelected(2));
    EXPECT_EQ(StateOf("Robo"), "check");
    ChooseTab(1);
    Tap(Card("Arman"));
    EXPECT_EQ(Text("Sheet/Panel/Body/Shortfall"),
              "برای باز کردن این کاراکتر ۳۸ دقیقه اعتبار لازم است و تو ۳۱ دقیقه داری.");
    EXPECT_EQ(Find("Sheet/Panel/Body/Unlock"), nullptr);
    Tap(Find("Sheet/Panel/Body/Buy"));
    EXPECT_EQ(Find("Sheet"), nullptr);
    EXPECT_TRUE(WaitForScreen("Shop"));
}

TEST_F(CharacterSheetTest, ACatalogueRefreshLeavesAnOpenConfirmationAlone) {
    StartConversation();
    app->Conversation().ShowCharacterSheet();
    // The sheet lists the catalogue it has while its refresh is on the way; the confirmation comes first.
    Child(Find("Sheet/Panel/Body/Tabs"), 2)->GetComponent<engine::Button>()->Press();
    Card("Robo")->GetComponent<engine::Button>()->Press();
    ASSERT_NE(Find("Sheet/Panel/Body/Offer"), nullptr);
    ASSERT_TRUE(StepUntil([&] { return app->RunningTasks() == 0; }));
    EXPECT_NE(Find("Sheet/Panel/Body/Offer"), nullptr);
    EXPECT_EQ(Find("Sheet/Panel/Body/CharList"), nullptr);
}

TEST_F(CharacterSheetTest, TheVoiceSheetTakesTheCharacterSheetsPlace) {
    StartConversation();
    OpenSheet();
    app->Conversation().ShowVoiceSheet();
    EXPECT_EQ(host.Ui().FindAll("Conversation/Sheet").size(), 1u);
    EXPECT_NE(Find("Sheet/Panel/Body/VoiceList"), nullptr);
    EXPECT_EQ(Find("Sheet/Panel/Body/CharList"), nullptr);
    app->Conversation().ShowCharacterSheet();
    EXPECT_EQ(host.Ui().FindAll("Conversation/Sheet").size(), 1u);
    EXPECT_EQ(Find("Sheet/Panel/Body/VoiceList"), nullptr);
}
