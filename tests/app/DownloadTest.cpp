// The speech packs in the app, against a velunora-server publishing the packs the pack tool builds: the
// required download screen after sign-in, skipping it for good, the progress bar, megabytes as the
// learner reads them, a stop during the second of two packs and the retry that resumes it, the optional
// screen from the profile, the speech-model sheet of the conversation closed during its download, and
// the quality voice pack installed and taken into use (or missing from the manifest).
#include <nlohmann/json.hpp>

#include <numeric>

#include "app/ApiPackSource.h"
#include "engine/core/Scheduler.h"
#include "engine/io/Files.h"
#include "speech/ModelManager.h"
#include "tests/app/AppFixture.h"
#include "tools/make-speech-packs/SpeechPacks.h"

namespace tutor::testing {
namespace {

const std::string kStopped =
    "دانلود متوقف شد؛ بعداً از همین‌جا ادامه می‌یابد.";

// Looks at the installed packs from two sides: the app installs through its own screens, while the
// fixture's manager checks, or prepares, the same packs on disk. NewLearner comes first in each
// test, since Pack, Bytes and PreInstall read the manifest it fetches.
class DownloadTest : public AppTest {
  protected:
    // Every pack, built once for this binary from the Debian engine data.
    static const std::filesystem::path& Packs() {
        static TempDir dir;
        static const std::filesystem::path built = [] {
            auto sources = velunora::tools::PackSources::Debian();
            sources.VadModel = dir.Write("silero_vad_v5.onnx", "a stand-in; the layout is what counts");
            velunora::tools::SpeechPacks::Build(sources, dir / "packs");
            return dir / "packs";
        }();
        return built;
    }
    static Backend& PackServer() {
        // Packs() runs while the server is being constructed, so its directory is complete before
        // the server is. Statics are destroyed in reverse order, so the directory outlives the
        // server that publishes from it.
        static Backend backend(true, Packs());
        return backend;
    }
    // The same packs with the quality voice left out of the manifest.
    static Backend& ServerWithoutQualityVoice() {
        static TempDir dir;
        static const std::filesystem::path packs = [] {
            // Working on a copy leaves the packs behind PackServer() whole. Without the recursive
            // option, copy takes the files directly in the folder and not those in subfolders.
            std::filesystem::copy(Packs(), dir / "packs");
            auto manifest = nlohmann::json::parse(engine::Files::ReadText(dir / "packs" / "manifest.json"));
            auto& list = manifest["packs"];
            // Just the manifest entry goes; remove_if moves the kept entries to the front and
            // erase cuts off the rest.
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [](const nlohmann::json& p) { return p["id"] == "tts-kitten"; }),
                       list.end());
            dir.Write("packs/manifest.json", manifest.dump());
            return dir / "packs";
        }();
        static Backend backend(true, packs);
        return backend;
    }

    DownloadTest() : source(api), manager(source) {}

    // A new adult learner with a profile, signed in on the pack server.
    void NewLearner(Backend& server = PackServer()) {
        // Use points the app at the server, and BaseUrl points the fixture's own client there. The
        // sign-in has to come before Launch, so that the app starts with the learner already
        // signed in.
        Use(server);
        api.BaseUrl = server.process.Url();
        const std::string phone = NewPhone();
        OtpResponse otp = engine::RunSync(api.RequestOtp(phone));
        engine::RunSync(api.VerifyOtp(phone, otp.dev_code));
        engine::RunSync(api.SaveProfile("adult", "travel", "A2"));
        packs = engine::RunSync(manager.FetchManifest());
    }
    // The id must be in the fetched manifest, so "tts-kitten" may be asked for only with a server
    // that publishes it.
    const ModelPack& Pack(const std::string& id) const {
        return *std::find_if(packs.begin(), packs.end(), [&](const ModelPack& p) { return p.id == id; });
    }
    // Installed here as an earlier run of the app would have left it.
    void PreInstall(const std::string& id) { engine::RunSync(manager.Install(Pack(id), nullptr, {})); }
    // Sizes are added in bytes and rounded once, by Megabytes. Rounding each pack first could give
    // another total: two packs of 1.4 MB make 3 together, but 1 + 1 = 2.
    std::int64_t Bytes(std::initializer_list<const char*> ids) const {
        std::int64_t sum = 0;
        for (const char* id : ids)
            sum += Pack(id).bytes;
        return sum;
    }
    // llround takes halves away from zero, while the app's Mb takes them to even: 2621440 bytes
    // are 2.5 MB, which is 3 here and 2 there. The two agree on sizes that are not such an exact
    // half.
    static std::string Megabytes(std::int64_t bytes) {
        return Strings::Fa(std::max<std::int64_t>(1, std::llround(static_cast<double>(bytes) / 1048576.0)));
    }
    std::string ButtonText(std::string_view path) { return Text(std::string(path) + "/Label"); }
    // A failed ASSERT returns from Settle alone; the test that called it is marked as failed but
    // runs on.
    void Settle() {
        ASSERT_TRUE(StepUntil([&] { return app->RunningTasks() == 0; }));
    }

    // Members are initialised in the order of declaration, so api must stay ahead of source, and
    // source ahead of manager. NewLearner replaces this address before the first request.
    ApiClient api{"http://127.0.0.1:1", TokenStore()};
    ApiPackSource source;
    ModelManager manager;
    std::vector<ModelPack> packs;
};

TEST(Megabytes, RoundToNearestWithHalvesToEvenAndAtLeastOne) {
    struct Case {
        std::int64_t bytes;
        const char* shown;
    };
    // 1572864 bytes are 1.5 MB and give 2, 2621440 are 2.5 and also give 2, 3670016 are 3.5 and
    // give 4. One byte below 1.5 gives 1, and 300 KB would round to 0 but is raised to 1.
    for (const Case& c :
         {Case{0, "۱"}, Case{300 * 1024, "۱"}, Case{1572864, "۲"}, Case{2621440, "۲"}, Case{3670016, "۴"},
          Case{(40 + 56) * 1048576LL, "۹۶"}, Case{1048576 * 3 / 2 - 1, "۱"}})
        EXPECT_EQ(TutorApp::Mb(c.bytes), c.shown) << c.bytes;
}

TEST_F(DownloadTest, TheRequiredScreenOffersTheMissingPacksAndSkippingItLastsFromThenOn) {
    NewLearner();
    Launch();
    ASSERT_TRUE(WaitForScreen("Download"));
    Settle();
    std::vector<std::string> offered;
    for (const ModelPack& p : app->DownloadView().toInstall)
        offered.push_back(p.id);
    // The order counts as well as the ids. The quality voice is in the manifest but not among the
    // required packs.
    EXPECT_EQ(offered, (std::vector<std::string>{"vad", "stt-parakeet", "tts-piper"}));
    const std::string mb = Megabytes(Bytes({"vad", "stt-parakeet", "tts-piper"}));
    EXPECT_EQ(Text("Download/Title"), "دانلود بسته‌های گفتار");
    EXPECT_EQ(
        Text("Download/Info"),
        "برای صحبت کردن با Vela، چند بسته‌ی کوچک باید یک بار روی گوشی نصب شود (حدود " +
            mb + " مگابایت). بهتر است به وای‌فای وصل باشی.");
    EXPECT_EQ(ButtonText("Download/Buttons/Install"), "دانلود (" + mb + " مگابایت)");

    // The bar fills from the right edge: at 25 % its right quarter; clamped at both ends.
    const engine::Rect track = host.Ui().ScreenRect(*Find("Download/Progress"));
    // The frame after SetProgress lets the layout catch up before the rectangle is read.
    auto fillAt = [&](float f) {
        app->SetProgress(f);
        host.Step();
        return host.Ui().ScreenRect(*Find("Download/Progress/Fill"));
    };
    engine::Rect quarter = fillAt(0.25f);
    EXPECT_NEAR(quarter.xMax(), track.xMax(), 0.5f);
    EXPECT_NEAR(quarter.width, track.width / 4, 0.5f);
    EXPECT_NEAR(quarter.height, track.height, 0.5f);
    EXPECT_NEAR(fillAt(1.5f).width, track.width, 0.5f);
    EXPECT_NEAR(fillAt(-0.2f).width, 0, 0.5f);

    Tap(Find("Download/Buttons/Skip"));
    ASSERT_TRUE(WaitForScreen("Home"));
    EXPECT_EQ(app->Settings().GetInt("models_skipped", 0), 1);
    for (const ModelPack& p : packs)
        EXPECT_FALSE(manager.IsInstalled(p)) << p.id;

    // The next sign-in goes home; the packs are still offered from the profile, one button each.
    Settle();
    // Runs the sequence after sign-in a second time without a relaunch. The packs are still
    // missing, so the stored models_skipped is what keeps the download screen away.
    app->Spawn(app->AfterLogin(app->Lifetime()), "after login");
    Settle();
    EXPECT_EQ(app->ActiveScreenName(), "Home");
    app->OpenProfile();
    host.Step();
    Tap(host.Ui().FindText("بسته‌های گفتار (دانلود و مدیریت)"));
    Settle();
    EXPECT_EQ(app->ActiveScreenName(), "Download");
    EXPECT_EQ(Text("Download/Title"), "بسته‌های گفتار");
    EXPECT_EQ(Text("Download/Info"), "بسته‌هایی که می‌توانی نصب کنی:");
    std::vector<std::string> buttons;
    for (engine::RectTransform* b : host.Ui().FindAll("Download/Buttons/Pack"))
        buttons.push_back(Text(b->Path() + "/Label"));
    // Nothing is installed yet, so the whole manifest is offered here, the optional quality voice
    // included.
    ASSERT_EQ(buttons.size(), packs.size());
    EXPECT_EQ(buttons[0], Pack("vad").title + "  (" + Megabytes(Pack("vad").bytes) + " مگابایت)");

    // One optional pack installed: the screen comes back without it.
    Tap(host.Ui().FindAll("Download/Buttons/Pack").back());
    // Takes the last button for the last pack of the manifest, so the buttons must keep the
    // manifest's order. The fixture's manager sees the install on disk; the Settle after it waits
    // for the screen to be rebuilt.
    ASSERT_TRUE(StepUntil([&] { return manager.IsInstalled(packs.back()); }));
    Settle();
    EXPECT_EQ(host.Ui().FindAll("Download/Buttons/Pack").size(), packs.size() - 1);
    Tap(Find("Download/Buttons/Back"));
    EXPECT_EQ(app->ActiveScreenName(), "Profile");
}

TEST_F(DownloadTest, StoppingTheSecondOfTwoPacksKeepsTheFirstAndTheRetryResumes) {
    NewLearner();
    // Leaves exactly two required packs to download, vad first and stt-parakeet second.
    PreInstall("tts-piper");
    Launch();
    ASSERT_TRUE(WaitForScreen("Download"));
    Settle();
    const std::string both = "دانلود (" + Megabytes(Bytes({"vad", "stt-parakeet"})) + " مگابایت)";
    ASSERT_EQ(ButtonText("Download/Buttons/Install"), both);

    Tap(Find("Download/Buttons/Install"));
    // The cancel button held down while the first pack comes, let go once the second has begun.
    const engine::Vector2 cancel = host.Ui().ScreenRect(*Find("Download/Buttons/Cancel")).Center();
    // A button acts on release, so with the press already sent, a single event is left to send
    // when the status names the second pack. That keeps the stop within its download, which from a
    // local server may be short.
    host.QueueInput({engine::InputKind::PointerDown, cancel});
    const std::string second = Pack("stt-parakeet").title;
    ASSERT_TRUE(StepUntil([&] { return Text("Download/Status").find(second) != std::string::npos; }));
    host.QueueInput({engine::InputKind::PointerUp, cancel});
    host.Step();
    ASSERT_TRUE(StepUntil([&] { return Text("Download/Status") == kStopped; }));
    Settle();

    EXPECT_TRUE(manager.IsInstalled(Pack("vad")));
    EXPECT_FALSE(manager.IsInstalled(Pack("stt-parakeet")));
    EXPECT_TRUE(std::filesystem::exists(manager.Part(Pack("stt-parakeet")))) << "kept for the resume";
    EXPECT_EQ(ButtonText("Download/Buttons/Install"), both) << "the retry offers the same two packs";
    EXPECT_NE(Find("Download/Buttons/Skip"), nullptr);

    // The second run covers both packs again, although vad is already on disk, and has to end with
    // both installed and the partial file gone.
    Tap(Find("Download/Buttons/Install"));
    ASSERT_TRUE(WaitForScreen("Home", 60));
    EXPECT_TRUE(manager.IsInstalled(Pack("vad")));
    EXPECT_TRUE(manager.IsInstalled(Pack("stt-parakeet")));
    EXPECT_FALSE(std::filesystem::exists(manager.Part(Pack("stt-parakeet"))));
    // Reaching home by installing must not count as skipping.
    EXPECT_EQ(app->Settings().GetInt("models_skipped", 0), 0);
}

TEST_F(DownloadTest, ClosingTheSpeechModelSheetStopsItsDownloadAndNothingFollows) {
    NewLearner();
    // With the required screen marked as skipped, the launch reaches home while the speech model
    // is still missing, which is what makes the voice turn ask for it.
    Seed([](engine::SettingsStore& s) { s.SetInt("models_skipped", 1); });
    Launch();
    ASSERT_TRUE(WaitForScreen("Home"));
    Settle();
    app->StartChat("", false);
    ASSERT_TRUE(StepUntil([&] { return !app->TurnBusy() && app->ActiveScreenName() == "Conversation"; }));
    Pump(0.2);
    ASSERT_FALSE(app->Conversation().SheetOpen());
    std::vector<std::string> told;
    // Attached once the chat is open, so the counts below cover just what the voice turn and the
    // closed sheet cause.
    app->Conversation().OnTold = [&](const std::string& line) { told.push_back(line); };
    app->StartVoiceTurn();
    host.Step();
    ASSERT_TRUE(app->Conversation().SheetOpen());
    EXPECT_EQ(std::count(told.begin(), told.end(), "ShowSttSheet"), 1);

    engine::RectTransform* start = host.Ui().FindText("اجازه می‌دهم، دانلود کن");
    Tap(start);
    ASSERT_NE(host.Ui().FindText("در حال دانلود مدل گفتار"), nullptr);
    Tap(host.Ui().FindText("انصراف"));
    Settle();
    // Leaves time for a late callback to open the sheet again; a second "ShowSttSheet" would show
    // that it did.
    Pump(0.3);
    EXPECT_FALSE(app->Conversation().SheetOpen()) << "onReady would have asked again";
    EXPECT_EQ(std::count(told.begin(), told.end(), "ShowSttSheet"), 1);
    EXPECT_FALSE(app->SttReady());
    EXPECT_FALSE(manager.IsInstalled(Pack("stt-parakeet")));
}

}  // namespace
}  // namespace tutor::testing

namespace tutor::testing {
namespace {

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second
// ::testing::Test base beside the one from DownloadTest.
class QualityVoiceTest : public DownloadTest, public ::testing::WithParamInterface<bool> {};

TEST_P(QualityVoiceTest, ThePackIsInstalledAndTakenIntoUseOrSaidToBeMissing) {
    const bool published = GetParam();
    NewLearner(published ? PackServer() : ServerWithoutQualityVoice());
    Seed([](engine::SettingsStore& s) {
        s.SetInt("models_skipped", 1);
        // A stored voice choice, so that its absence at the end shows that the install removed it.
        s.SetText("tts_voice", "piper");
    });
    Launch();
    ASSERT_TRUE(WaitForScreen("Home"));
    Settle();
    // Switched off beforehand, so that finding it on later can be put down to the install, and
    // finding it still off shows that a failed one left it alone.
    app->Synthesiser()->AutoVoice = false;
    const std::string voiceBefore = app->Synthesiser()->EnglishVoice;
    // Starts outside the range of progress, so a final 1 proves that the callback was called.
    float last = -1;
    engine::Task<void> install = app->InstallQualityVoice([&](float p) { last = p; }, {});
    // A task that failed is done too, so the wait ends in both cases; Result() then throws what
    // the task threw.
    ASSERT_TRUE(StepUntil([&] { return install.IsDone(); }));
    if (!published) {
        try {
            install.Result();
            ADD_FAILURE() << "installed without a pack";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "voice pack is not published");
        }
        EXPECT_EQ(app->Synthesiser()->EnglishVoice, voiceBefore);
        EXPECT_FALSE(app->Synthesiser()->AutoVoice);
        return;
    }
    install.Result();
    EXPECT_FLOAT_EQ(last, 1);
    EXPECT_TRUE(manager.IsInstalled(Pack("tts-kitten")));
    EXPECT_EQ(app->Synthesiser()->EnglishVoice, "kitten");
    EXPECT_TRUE(app->Synthesiser()->AutoVoice) << "the speed check runs again";
    EXPECT_FALSE(app->Settings().Has("tts_voice"));
    EXPECT_TRUE(app->QualityVoiceInstalled());
}

// Bool() gives false and true, so the test runs once against the manifest without the quality
// voice and once against the full one.
INSTANTIATE_TEST_SUITE_P(Published, QualityVoiceTest, ::testing::Bool());

}  // namespace
}  // namespace tutor::testing
