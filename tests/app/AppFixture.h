// The whole app on a TestHost: its own data dir (the token in the data dir's file store, the SMS
// "phone" inbox beside it), started by the host's first frame and driven frame by frame, with taps and
// typing queued as input like a learner's. Backends: real velunora-server processes, one with the
// development code and one without, shared by the tests of this binary.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/SmsConsent.h"
#include "app/TutorApp.h"
#include "engine/host/TestHost.h"
#include "engine/io/DataDir.h"
#include "engine/io/SettingsStore.h"
#include "engine/ui/InputField.h"
#include "engine/ui/UiSystem.h"
#include "speech/Plugin.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"
#include "ui/PersianLabel.h"
#include "ui/Strings.h"
#include "ui/Theme.h"

namespace tutor::testing {

using velunora::testing::ServerProcess;
using velunora::testing::TempDir;

// One velunora-server with its database and SMS outbox in a folder of its own; speech packs published
// from packs (manifest.json and its archives) when given.
struct Backend {
    explicit Backend(bool dev, std::filesystem::path packs = {})
        : process(std::filesystem::path(VELUNORA_BINARY_DIR) / "bin" / "velunora-server", Args(dev, packs)) {}

    std::vector<std::string> Args(bool dev, const std::filesystem::path& packs) const {
        // The test itself plays the phone network (DeliverSms), so the server delivers at once.
        std::vector<std::string> args{"--data",          (dir / "data").string(), "--sms-spool",
                                      Outbox().string(), "--sms-delay-ms",        "0"};
        if (dev) args.insert(args.begin(), "--dev");
        if (!packs.empty()) args.insert(args.end(), {"--packs", packs.string()});
        return args;
    }
    std::filesystem::path Outbox() const { return dir / "outbox"; }

    TempDir dir;
    ServerProcess process;
};

class AppTest : public ::testing::Test {
  protected:
    static Backend& DevServer() {
        static Backend backend(true);
        return backend;
    }
    static Backend& PlainServer() {
        static Backend backend(false);
        return backend;
    }
    // A mobile number no other test of this run has used (the server lets a number ask once a minute).
    static std::string NewPhone() {
        static int next = 1000000;
        return "0912" + std::to_string(next++);
    }

    AppTest() {
        engine::DataDir::Set(DataPath());
        PluginSmsConsent::SetSpoolFolder(Inbox());
        std::filesystem::create_directories(Inbox());
        Theme::Unload();
        Strings::Tutor = "Vela";
    }

    ~AppTest() override {
        // Whatever the app still runs (an SMS watch, a sequence waiting for an answer) is cancelled with it
        // and unwinds on the next frames, while the host is still here.
        host.SetApp(nullptr);
        app.reset();
        host.Step(3);
        Theme::Unload();
    }

    std::filesystem::path DataPath() const { return dir / "data"; }
    std::filesystem::path Inbox() const { return dir / "inbox"; }

    // Settings as an earlier run left them (written before the app opens the store).
    void Seed(const std::function<void(engine::SettingsStore&)>& write) {
        engine::SettingsStore store(DataPath() / "settings.db");
        write(store);
        store.Save();
    }
    // The server URL stored, and the saved-server migration already behind us.
    void PointAt(const std::string& url) {
        Seed([&](engine::SettingsStore& s) {
            s.SetText(TutorApp::UrlKey, url);
            s.SetInt("server_default_v2", 1);
        });
    }
    engine::SecureStore TokenStore() const {
        return engine::SecureStore(DataPath(), engine::SecureStore::Backend::FileOnly);
    }

    // Makes the app and runs its first frame (start-up).
    void Launch(TutorApp::Options options = {}) {
        options.TokenStore = engine::SecureStore::Backend::FileOnly;
        app = std::make_unique<TutorApp>(host, options);
        host.SetApp(app.get());
        host.Step();
    }

    // Frames until done() holds, at most `seconds` of real time (the server answers in real time).
    bool StepUntil(const std::function<bool()>& done, double seconds = 20) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= until) return false;
            host.Step();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
    void Pump(double seconds) {
        StepUntil([] { return false; }, seconds);
    }
    bool WaitForScreen(const std::string& name, double seconds = 20) {
        return StepUntil([&] { return app->ActiveScreenName() == name; }, seconds);
    }

    engine::RectTransform* Find(std::string_view path) { return host.Ui().Find(path); }
    // A press and a release at the node's centre, one frame each.
    void Tap(engine::RectTransform* node) {
        ASSERT_NE(node, nullptr);
        ASSERT_TRUE(node->activeInHierarchy()) << node->Path();
        engine::Vector2 at = host.Ui().ScreenRect(*node).Center();
        host.QueueInput({engine::InputKind::PointerDown, at});
        host.Step();
        host.QueueInput({engine::InputKind::PointerUp, at});
        host.Step();
    }
    void Tap(engine::Component* c) { Tap(&c->rectTransform()); }
    // Taps the field and types text into it.
    void Type(engine::InputField* field, const std::string& text) {
        Tap(field);
        engine::InputEvent typed{engine::InputKind::TextInput};
        typed.text = text;
        host.QueueInput(typed);
        host.Step();
    }
    // The n-th child (from 0) of a node, for builder nodes that share a name.
    static engine::RectTransform* Child(engine::RectTransform* node, int n) { return node->GetChild(n); }

    // The login screen's widgets and the texts of labels, found by path as automation finds them.
    engine::InputField* Field(std::string_view path) {
        engine::RectTransform* node = Find(path);
        return node != nullptr ? node->GetComponent<engine::InputField>() : nullptr;
    }
    engine::InputField* PhoneInput() { return Field("Login/PhoneStep/Phone"); }
    engine::InputField* CodeInput() { return Field("Login/CodeStep/Code"); }
    engine::InputField* UrlInput() { return Field("Login/ServerUrl"); }
    std::string Text(std::string_view path) {
        engine::RectTransform* node = Find(path);
        PersianLabel* label = node != nullptr ? node->GetComponent<PersianLabel>() : nullptr;
        return label != nullptr ? label->Value() : "(no label at " + std::string(path) + ")";
    }
    // Whether an active label reads exactly text (in logical order).
    bool Shows(std::string_view text) { return host.Ui().FindText(text) != nullptr; }
    // A deep link arriving from the platform, delivered by the next frame.
    void SendLink(const std::string& url) {
        host.SendDeepLink(url);
        host.Step();
    }

    // Phone step: the number typed and "send code" tapped.
    void RequestCode(const std::string& phone) {
        PhoneInput()->SetText("");
        Type(PhoneInput(), phone);
        Tap(Child(Find("Login/PhoneStep"), 1));
    }
    std::string Status() { return Text("Login/Status"); }

    // The backend for this test, its SMS outbox emptied of earlier tests' messages.
    Backend& Use(Backend& backend) {
        for (const auto& entry : std::filesystem::directory_iterator(backend.Outbox()))
            std::filesystem::remove(entry.path());
        PointAt(backend.process.Url());
        return backend;
    }
    // Carries the SMS the server sent to the app's inbox, as the phone network would; how many.
    int DeliverSms(const Backend& backend) {
        int delivered = 0;
        for (const auto& entry : std::filesystem::directory_iterator(backend.Outbox())) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(".")) continue;
            std::filesystem::rename(entry.path(), Inbox() / name);
            ++delivered;
        }
        return delivered;
    }
    // The code in the one SMS the server has sent to the outbox, "" when there is none.
    static std::string SentCode(const Backend& backend) {
        for (const auto& entry : std::filesystem::directory_iterator(backend.Outbox())) {
            if (entry.path().filename().string().starts_with(".")) continue;
            return SmsConsent::ExtractCode(TempDir::Read(entry.path())).value_or("");
        }
        return "";
    }

    TempDir dir;
    engine::TestHost host;
    std::unique_ptr<TutorApp> app;
};

}  // namespace tutor::testing
