// TutorApp: sign-in with a phone number and a one-time code (typed, filled from the development code or
// read from the SMS), the three onboarding questions and the intro to the placement conversation.
#include <algorithm>

#include "app/SmsConsent.h"
#include "app/TutorApp.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Time.h"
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
    loginS = NewScreen("Login", false);
    AddLogo(loginS, 96);
    UiKit::Label(loginS, Strings::T("login.enter"), TextStyle::Title, "text");
    UiKit::Label(loginS, kLoginBody, TextStyle::Body, "text2");

    urlInput = UiKit::Input(loginS, "Server URL", engine::ContentType::Standard, "lineStrong");
    urlInput->rectTransform().SetActive(DevControls);
    // A rebuilt screen shows the server in use, as the first one did.
    if (api != nullptr) urlInput->SetText(api->BaseUrl);

    phoneGroup = UiKit::Obj("PhoneStep", loginS);
    UiKit::VStack(phoneGroup, 12);
    phoneInput = UiKit::Input(phoneGroup, Strings::T("login.phone_label"), engine::ContentType::Phone);
    UiKit::PrimaryButton(phoneGroup, Strings::T("login.send_code"), [this] { (void)OnRequestOtp(); });

    codeGroup = UiKit::Obj("CodeStep", loginS);
    UiKit::VStack(codeGroup, 12);
    codeInput = UiKit::Input(codeGroup, Strings::T("otp.label"), engine::ContentType::IntegerNumber);
    UiKit::PrimaryButton(codeGroup, "ورود", [this] { (void)OnVerify(); });
    UiKit::OutlineButton(codeGroup, "تغییر شماره", [this] { ShowLoginStep(false); });

    loginStatus = UiKit::Label(loginS, "", TextStyle::Caption, "warningFg", 600);
    ShowLoginStep(false);
}

void TutorApp::ShowLoginStep(bool code) {
    codeGroup->SetActive(code);
    phoneGroup->SetActive(!code);
    if (!code) {
        codeInput->SetText("");
        loginStatus->SetValue("");
    }
}

engine::Task<void> TutorApp::OnRequestOtp() {
    try {
        UseServer();
        std::string phone = Trim(phoneInput->text());
        OtpResponse otp = co_await api->RequestOtp(std::move(phone));
        ShowLoginStep(true);
        if (!otp.dev_code.empty()) {
            codeInput->SetText(otp.dev_code);
            loginStatus->SetValue(std::string(kCodeSent) + kDevCodeNote);
        } else {
            loginStatus->SetValue(kCodeSent);
            (void)WatchForSms();
        }
    } catch (const std::exception& e) {
        loginStatus->SetValue("خطا: " + Short(e));
    }
}

engine::Task<void> TutorApp::OnVerify() {
    ++smsWatch;
    bool signedIn = false;
    try {
        UseServer();
        std::string phone = Trim(phoneInput->text());
        std::string code = Trim(codeInput->text());
        co_await api->VerifyOtp(std::move(phone), std::move(code));
        signedIn = true;
    } catch (const std::exception& e) {
        loginStatus->SetValue(Strings::T("otp.error") + "  (" + Short(e) + ")");
    }
    if (!signedIn) co_return;
    ShowLoginStep(false);
    co_await AfterLogin();
}

engine::Task<void> TutorApp::WatchForSms() {
    const int mine = ++smsWatch;
    if (!SmsConsent::Start()) co_return;
    // Real time: the frame clock can be paused or scaled, an SMS cannot.
    const double until = engine::Time::Realtime() + SmsWatchSeconds;
    while (smsWatch == mine && codeGroup->activeInHierarchy() && engine::Time::Realtime() < until) {
        if (std::optional<std::string> code = SmsConsent::TakeCode()) {
            codeInput->SetText(*code);
            loginStatus->SetValue(kCodeFromSms);
            (void)OnVerify();
            co_return;
        }
        co_await engine::Delay(SmsPollSeconds);
    }
    // A newer watch or a code check took over and ends the plugin's watch itself.
    if (smsWatch == mine) SmsConsent::Stop();
}

// ==== onboarding =====================================================================================

void TutorApp::BuildOnboarding() {
    onboardS = NewScreen("Onboarding", false);
    onboardStep = UiKit::Label(onboardS, "", TextStyle::Caption, "primary", 600);
    onboardTitle = UiKit::Label(onboardS, "", TextStyle::Title, "text");
    onboardOptions = UiKit::Obj("Options", onboardS);
    UiKit::VStack(onboardOptions, 12);
    UiKit::Size(onboardOptions, -1, 1);
}

void TutorApp::StartOnboarding() {
    step = 0;
    ShowStep();
    ShowScreen(onboardS, std::nullopt);
}

void TutorApp::ShowStep() {
    UiKit::Clear(onboardOptions);
    const std::vector<Choice>& choices = step == 0 ? Ages : step == 1 ? Goals : Levels;
    onboardStep->SetValue(Persian::Digits("سؤال " + std::to_string(step + 1) + " از 3"));
    onboardTitle->SetValue(kQuestions[std::clamp(step, 0, 2)]);
    for (const Choice& choice : choices) {
        RectTransform* row =
            UiKit::Box(onboardOptions, "surface", static_cast<float>(Theme::Radius().lg), "line", "Option");
        UiKit::Size(row, 64);
        UiKit::HStack(row, 8, true, TextAnchor::MiddleCenter, UiKit::Pad(16, 0));
        PersianLabel* label =
            UiKit::Label(row, choice.Label, TextStyle::Body, "text", 600, TextAnchor::MiddleLeft);
        UiKit::Size(&label->rectTransform(), -1, -1, -1, 1);
        // Named after the answer, so that automation can pick one ("Options/Option/adult").
        label->rectTransform().name = choice.Value;
        UiKit::Icon(row, "ic_chevron_forward", 20, "text2");
        UiKit::TapArea(row, [this, value = choice.Value] { (void)OnChoice(value); });
    }
}

engine::Task<void> TutorApp::OnChoice(std::string value) {
    if (step == 0) {
        ageGroup = value;
    } else if (step == 1) {
        goal = value;
    } else {
        selfLevel = value;
    }
    if (step < 2) {
        ++step;
        ShowStep();
        co_return;
    }
    bool saved = false;
    try {
        std::string age = ageGroup, chosenGoal = goal, level = selfLevel;
        state = co_await api->SaveProfile(std::move(age), std::move(chosenGoal), std::move(level));
        saved = true;
    } catch (const std::exception& e) {
        // The answers stay; tapping a level again retries the save.
        onboardStep->SetValue("خطا در ذخیره‌ی اطلاعات: " + Short(e));
    }
    if (!saved) co_return;
    if (ageGroup == "child" && !Theme::Kids()) {
        Theme::Set("kids");
        RebuildUi();
    }
    ShowScreen(introS, std::nullopt);
}

// ==== the intro to the placement conversation ========================================================

void TutorApp::BuildIntro() {
    introS = NewScreen("Intro", false);
    UiKit::Label(introS, Strings::T("home.level_check"), TextStyle::Title, "text");
    UiKit::Label(introS, kIntroBody, TextStyle::Body, "text2");
    UiKit::Size(UiKit::Obj("Space", introS), -1, 1);
    UiKit::PrimaryButton(introS, "شروع", [this] { StartChat("", true); });
    UiKit::OutlineButton(introS, Strings::T("common.later"), [this] { GoHome(); });
}

}  // namespace tutor
