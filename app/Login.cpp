// TutorApp: sign-in with a phone number and a one-time code (typed, filled from the development code or
// read from the SMS), the three onboarding questions and the intro to the placement conversation.
#include <algorithm>
#include <functional>

#include "app/FailureText.h"
#include "app/SmsConsent.h"
#include "app/TutorApp.h"
#include "backend/PhoneNumber.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Time.h"
#include "engine/io/StringUtil.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "ui/Persian.h"
#include "ui/PersianLabel.h"
#include "ui/Strings.h"
#include "ui/Theme.h"
#include "ui/UiKit.h"

namespace tutor {

using engine::RectTransform;
using engine::TextAnchor;

namespace {

constexpr double SmsWatchSeconds = 300;
constexpr double SmsPollSeconds = 0.4;
constexpr int CodeDigits = 6;
// The longest way of writing a mobile number the server reads ("+98 (912) 345-6789" and the like).
constexpr int PhoneMaxCharacters = 20;
const char* kErrorPrefix = "خطا: ";

const char* kLoginBody =
    "شماره‌ی موبایل خود را وارد کنید تا کد تأیید برایتان پیامک شود.";
const char* kCodeSent = "کد ارسال شد.";
const char* kDevCodeNote = " (کد آزمایشی خودکار وارد شد)";
const char* kCodeFromSms = "کد از پیامک خوانده شد.";
const char* kIntroBody =
    "حالا چند دقیقه با Vela انگلیسی صحبت کن تا سطح دقیق‌ترت مشخص شود. نگران اشتباه نباش؛ Vela فقط "
    "می‌خواهد با تو آشنا شود.";
const char* kQuestions[] = {"چند سال داری؟", "برای چه هدفی انگلیسی یاد می‌گیری؟",
                            "سطح فعلی‌ات را چطور می‌دانی؟"};

// One step of the login screen: its field (named for automation, at most limit characters) and its
// primary button; Enter in the field does what the button does.
engine::InputField* StepField(RectTransform* group, const std::string& placeholder, engine::ContentType type,
                              const char* name, int limit, const std::string& button,
                              std::function<void()> run) {
    engine::InputField* field = UiKit::Input(group, placeholder, type);
    field->rectTransform().name = name;
    field->characterLimit = limit;
    field->onSubmit.AddListener([run](const std::string&) { run(); });
    UiKit::PrimaryButton(group, button, run);
    return field;
}

}  // namespace

const std::vector<TutorApp::Choice> TutorApp::Ages = {
    {"کودک (زیر ۱۲ سال)", "child"},
    {"نوجوان (۱۲ تا ۱۷ سال)", "teen"},
    {"بزرگسال (۱۸ سال به بالا)", "adult"},
};

const std::vector<TutorApp::Choice> TutorApp::Goals = {
    {"سفر", "travel"},
    {"کار و شغل", "work"},
    {"تحصیل و آزمون (مثل آیلتس)", "study and exams such as IELTS"},
    {"مکالمه‌ی روزمره", "daily conversation"},
    {"سرگرمی (فیلم و موسیقی)", "fun: movies and music"},
};

const std::vector<TutorApp::Choice> TutorApp::Levels = {
    {"تازه شروع کرده‌ام", "A1"},
    {"چند جمله‌ی ساده بلدم", "A2"},
    {"با کمی مکث می‌توانم حرف بزنم", "B1"},
    {"نسبتاً روان حرف می‌زنم", "B2"},
};

// ==== the login screen ===============================================================================

void TutorApp::BuildLogin() {
    shell.login = NewScreen("Login", false);
    RectTransform* screen = shell.login;
    AddLogo(screen, 96);
    UiKit::Label(screen, Strings::T("login.enter"), TextStyle::Title, "text");
    UiKit::Label(screen, kLoginBody, TextStyle::Body, "text2");

    login.urlInput = UiKit::Input(screen, "Server URL", engine::ContentType::Standard, "lineStrong");
    login.urlInput->rectTransform().name = "ServerUrl";
    login.urlInput->rectTransform().SetActive(DevControls);
    // A rebuilt screen shows the server in use, as the first one did.
    if (engines.api != nullptr) login.urlInput->SetText(engines.api->BaseUrl);

    login.phoneGroup = UiKit::Obj("PhoneStep", screen);
    UiKit::VStack(login.phoneGroup, 12);
    // Any text goes in, so that a letter typed by mistake is seen and refused with a sentence rather
    // than dropped without a word.
    login.phoneInput =
        StepField(login.phoneGroup, Strings::T("login.phone_label"), engine::ContentType::Standard, "Phone",
                  PhoneMaxCharacters, Strings::T("login.send_code"),
                  [this] { Spawn(OnRequestOtp(Lifetime()), "code request"); });

    login.codeGroup = UiKit::Obj("CodeStep", screen);
    UiKit::VStack(login.codeGroup, 12);
    login.codeInput =
        StepField(login.codeGroup, Strings::T("otp.label"), engine::ContentType::IntegerNumber, "Code",
                  CodeDigits, "ورود", [this] { Spawn(OnVerify(Lifetime()), "code check"); });
    engine::Button* changeNumber =
        UiKit::OutlineButton(login.codeGroup, "تغییر شماره", [this] { ShowLoginStep(false); });
    changeNumber->rectTransform().name = "ChangeNumber";

    login.status = UiKit::Label(screen, "", TextStyle::Caption, "warningFg", 600);
    login.status->rectTransform().name = "Status";
    ShowLoginStep(false);
}

void TutorApp::ShowLoginStep(bool code) {
    login.codeGroup->SetActive(code);
    login.phoneGroup->SetActive(!code);
    if (!code) {
        login.codeInput->SetText("");
        login.status->SetValue("");
    }
}

engine::Task<void> TutorApp::OnRequestOtp(engine::CancellationToken ct) {
    try {
        UseServer();
        std::string phone(engine::Trim(login.phoneInput->text()));
        // The server's own rule: what it would refuse is refused here, without a request.
        if (!NormalizeIranianMobile(phone)) {
            login.status->SetValue(kErrorPrefix + *FailureSentence(FailureCause::InvalidPhone));
            co_return;
        }
        OtpResponse otp = co_await engines.api->RequestOtp(std::move(phone), ct);
        ShowLoginStep(true);
        if (!otp.dev_code.empty()) {
            login.codeInput->SetText(otp.dev_code);
            login.status->SetValue(std::string(kCodeSent) + kDevCodeNote);
        } else {
            login.status->SetValue(kCodeSent);
            Spawn(WatchForSms(Lifetime()), "sms watch");
        }
    } catch (const engine::OperationCanceled&) {
        throw;
    } catch (const std::exception& e) {
        ReportFailure(e, {.Flow = "code request", .Line = login.status, .Prefix = kErrorPrefix});
    }
}

engine::Task<void> TutorApp::OnVerify(engine::CancellationToken ct) {
    // A code check takes over from the SMS watch, which then leaves the plugin's watch to it.
    if (login.smsWatch) login.smsWatch->Cancel();
    login.smsWatch.reset();
    bool signedIn = false;
    try {
        UseServer();
        std::string phone(engine::Trim(login.phoneInput->text()));
        std::string code(engine::Trim(login.codeInput->text()));
        // An empty or short code would only spend one of the code's few attempts.
        if (std::optional<std::string> digits = AsciiDigits(code); !digits || digits->size() != CodeDigits) {
            login.status->SetValue(Strings::T("otp.empty"));
            co_return;
        }
        co_await engines.api->VerifyOtp(std::move(phone), std::move(code), ct);
        signedIn = true;
    } catch (const engine::OperationCanceled&) {
        throw;
    } catch (const std::exception& e) {
        // A known cause says itself (a wrong code is the table's own text); anything else keeps the
        // code-check text with the message after it.
        ReportFailure(e, {.Flow = "code check",
                          .Line = login.status,
                          .Prefix = Strings::T("otp.error") + "  (",
                          .Suffix = ")",
                          .KnownPrefix = ""});
    }
    if (!signedIn) co_return;
    ShowLoginStep(false);
    co_await AfterLogin(ct);
}

engine::Task<void> TutorApp::WatchForSms(engine::CancellationToken lifetime) {
    if (login.smsWatch) login.smsWatch->Cancel();
    // The frame keeps its own source alive: the app may drop it (a code check) or go away meanwhile.
    const std::shared_ptr<engine::CancellationSource> mine = std::make_shared<engine::CancellationSource>();
    login.smsWatch = mine;
    engine::CancellationRegistration linked = lifetime.Register([source = mine.get()] { source->Cancel(); });
    const engine::CancellationToken ct = mine->Token();
    if (!SmsConsent::Start()) {
        login.smsWatch.reset();
        co_return;
    }
    // Real time: the frame clock can be paused or scaled, an SMS cannot.
    const double until = engine::Time::Realtime() + SmsWatchSeconds;
    // A cancellation (a newer watch, a code check, the app going away) ends the loop by throwing out of
    // the Delay: whoever cancelled owns the plugin's watch from then on.
    while (login.codeGroup->activeInHierarchy() && engine::Time::Realtime() < until) {
        if (std::optional<std::string> code = SmsConsent::TakeCode()) {
            login.codeInput->SetText(*code);
            login.status->SetValue(kCodeFromSms);
            login.smsWatch.reset();
            Spawn(OnVerify(Lifetime()), "code check");
            co_return;
        }
        co_await engine::Delay(SmsPollSeconds, ct);
    }
    login.smsWatch.reset();
    SmsConsent::Stop();
}

// ==== onboarding =====================================================================================

void TutorApp::BuildOnboarding() {
    shell.onboarding = NewScreen("Onboarding", false);
    login.onboardStep = UiKit::Label(shell.onboarding, "", TextStyle::Caption, "primary", 600);
    login.onboardStep->rectTransform().name = "Step";
    login.onboardTitle = UiKit::Label(shell.onboarding, "", TextStyle::Title, "text");
    login.onboardTitle->rectTransform().name = "Title";
    login.onboardOptions = UiKit::Obj("Options", shell.onboarding);
    UiKit::VStack(login.onboardOptions, 12);
    UiKit::Size(login.onboardOptions, -1, 1);
}

void TutorApp::StartOnboarding() {
    login.step = 0;
    ShowStep();
    ShowScreen(shell.onboarding, std::nullopt);
}

void TutorApp::ShowStep() {
    UiKit::Clear(login.onboardOptions);
    const int step = login.step;
    const std::vector<Choice>& choices = step == 0 ? Ages : step == 1 ? Goals : Levels;
    login.onboardStep->SetValue(Persian::Digits("سؤال " + std::to_string(step + 1) + " از 3"));
    login.onboardTitle->SetValue(kQuestions[std::clamp(step, 0, 2)]);
    for (const Choice& choice : choices) {
        RectTransform* row = UiKit::Box(login.onboardOptions, "surface",
                                        static_cast<float>(Theme::Radius().lg), "line", "Option");
        UiKit::Size(row, 64);
        UiKit::HStack(row, 8, true, TextAnchor::MiddleCenter, UiKit::Pad(16, 0));
        PersianLabel* label =
            UiKit::Label(row, choice.Label, TextStyle::Body, "text", 600, TextAnchor::MiddleLeft);
        UiKit::Size(&label->rectTransform(), -1, -1, -1, 1);
        // Named after the answer, so that automation can pick one ("Options/Option/adult").
        label->rectTransform().name = choice.Value;
        UiKit::Icon(row, "ic_chevron_forward", 20, "text2");
        UiKit::TapArea(row,
                       [this, value = choice.Value] { Spawn(OnChoice(value, Lifetime()), "onboarding"); });
    }
}

engine::Task<void> TutorApp::OnChoice(std::string value, engine::CancellationToken ct) {
    if (login.step == 0) {
        login.ageGroup = value;
    } else if (login.step == 1) {
        login.goal = value;
    } else {
        login.selfLevel = value;
    }
    if (login.step < 2) {
        ++login.step;
        ShowStep();
        co_return;
    }
    bool saved = false;
    try {
        std::string age = login.ageGroup, chosenGoal = login.goal, level = login.selfLevel;
        session.state =
            co_await engines.api->SaveProfile(std::move(age), std::move(chosenGoal), std::move(level), ct);
        saved = true;
    } catch (const engine::OperationCanceled&) {
        throw;
    } catch (const std::exception& e) {
        // The answers stay; tapping a level again retries the save.
        ReportFailure(e, {.Flow = "onboarding",
                          .Line = login.onboardStep,
                          .Prefix = "خطا در ذخیره‌ی اطلاعات: "});
    }
    if (!saved) co_return;
    if (login.ageGroup == "child" && !Theme::Kids()) {
        Theme::Set("kids");
        RebuildUi();
    }
    ShowScreen(shell.intro, std::nullopt);
}

// ==== the intro to the placement conversation ========================================================

void TutorApp::BuildIntro() {
    shell.intro = NewScreen("Intro", false);
    UiKit::Label(shell.intro, Strings::T("home.level_check"), TextStyle::Title, "text");
    UiKit::Label(shell.intro, kIntroBody, TextStyle::Body, "text2");
    UiKit::Size(UiKit::Obj("Space", shell.intro), -1, 1);
    UiKit::PrimaryButton(shell.intro, "شروع", [this] { StartChat("", true); });
    UiKit::OutlineButton(shell.intro, Strings::T("common.later"), [this] { GoHome(); });
}

}  // namespace tutor
