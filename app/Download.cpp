// TutorApp: the speech packs — whether the required ones must come first after sign-in, the "Download"
// screen that installs packs one after another (progress bar, cancel, resumable retries) or lets the
// learner go on by typing, the same screen from the profile for the optional packs, and the recogniser's
// installer that the conversation's speech-model sheet runs.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "app/ApiPackSource.h"
#include "app/TutorApp.h"
#include "engine/core/Errors.h"
#include "engine/core/Log.h"
#include "engine/io/SettingsStore.h"
#include "engine/ui/RectTransform.h"
#include "speech/ModelManager.h"
#include "ui/PersianLabel.h"
#include "ui/Strings.h"
#include "ui/UiKit.h"

namespace tutor {

using engine::RectTransform;

namespace {

// Set to 1 by the "later" button of the required download and read by NeedsModels, which then
// stops asking for the packs.
constexpr std::string_view SkippedKey = "models_skipped";
constexpr const char* kRequiredTitle = "دانلود بسته‌های گفتار";
constexpr const char* kDownloading = "در حال دانلود: ";

std::int64_t TotalBytes(const std::vector<ModelPack>& packs) {
    // The start value's type is the type of the running sum; a plain 0 would keep it in an int,
    // too small for packs of 2 GB and more together.
    return std::accumulate(packs.begin(), packs.end(), std::int64_t{0},
                           [](std::int64_t sum, const ModelPack& p) { return sum + p.bytes; });
}

}  // namespace

std::string TutorApp::Mb(std::int64_t bytes) {
    // Float and the default rounding mode (to nearest, halves to even) keep 1.5 MB and 2.5 MB both at 2.
    const float mb = std::nearbyint(static_cast<float>(bytes) / 1048576.0f);
    // Never below 1, so that a small pack doesn't read as nothing: 300 KB is 0.29 MB, rounds to 0
    // and shows as 1.
    return Strings::Fa(std::max<std::int64_t>(1, static_cast<std::int64_t>(mb)));
}

// Builds the widgets empty; ShowDownload fills in the texts and buttons at each visit, and
// RunInstall keeps them current while packs install.
void TutorApp::BuildDownload() {
    shell.download = NewScreen("Download", false);
    download.dlTitle = UiKit::Label(shell.download, kRequiredTitle, TextStyle::Title, "text");
    download.dlTitle->rectTransform().name = "Title";
    download.dlInfo = UiKit::Label(shell.download, "", TextStyle::Body, "text2");
    download.dlInfo->rectTransform().name = "Info";
    RectTransform* bar = UiKit::Box(shell.download, "surface2", 4, std::nullopt, "Progress", false);
    UiKit::Size(bar, 8);
    download.dlFill = UiKit::Box(bar, "primary", 4, std::nullopt, "Fill", false);
    SetProgress(0);
    download.dlStatus = UiKit::Label(shell.download, "", TextStyle::Caption, "text2", 600);
    download.dlStatus->rectTransform().name = "Status";
    UiKit::Size(UiKit::Obj("Space", shell.download), -1, 1);
    download.dlButtons = UiKit::Obj("Buttons", shell.download);
    UiKit::VStack(download.dlButtons, 12);
}

void TutorApp::SetProgress(float f) {
    if (download.dlFill == nullptr) return;
    // Persian reads from the right: the bar fills from the right edge leftwards.
    f = std::clamp(f, 0.0f, 1.0f);
    // The fill is placed by its anchors alone, with zero offsets: at f = 0.25 it spans x from 0.75
    // to 1, the right quarter of the bar.
    download.dlFill->SetAnchors({1 - f, 0}, {1, 1});
    download.dlFill->SetOffsetMin({0, 0});
    download.dlFill->SetOffsetMax({0, 0});
}

// Fetches the manifest before looking at the skip setting, because ShowDownload(true) works from
// the allPacks left here and doesn't fetch again. A failed fetch answers false, so a server
// without a manifest doesn't hold the learner up.
engine::Task<bool> TutorApp::NeedsModels() {
    try {
        download.allPacks = co_await PackManager().FetchManifest();
    } catch (const engine::OperationCanceled&) {
        throw;
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("model manifest: ") + e.what());
        co_return false;
    }
    if (Settings().GetInt(SkippedKey, 0) == 1) co_return false;
    co_return std::any_of(download.allPacks.begin(), download.allPacks.end(),
                          [this](const ModelPack& p) { return p.required && !PackManager().IsInstalled(p); });
}

// With required set it offers the missing required packs of the manifest already in allPacks;
// otherwise it fetches a new one and offers whatever isn't installed, required packs included.
engine::Task<void> TutorApp::ShowDownload(bool required, engine::CancellationToken ct) {
    ShowScreen(shell.download, std::nullopt);
    if (!required) {
        try {
            download.allPacks = co_await PackManager().FetchManifest();
        } catch (const engine::OperationCanceled&) {
            throw;
        } catch (const std::exception& e) {
            // The fetch is given no token, so the app's end is checked by hand after it, on
            // failure here and on success below, before any widget is touched.
            if (ct.IsCancellationRequested()) throw engine::OperationCanceled();
            download.dlInfo->SetValue("اتصال به سرور برقرار نشد: " + Short(e));
            BuildDownloadButtons({}, false);
            co_return;
        }
        if (ct.IsCancellationRequested()) throw engine::OperationCanceled();
    }
    // missing holds what isn't installed at all, toInstall the part of it this screen offers; they
    // differ only when required is set and optional packs are absent too.
    std::vector<ModelPack> missing;
    for (const ModelPack& p : download.allPacks)
        if (!PackManager().IsInstalled(p)) missing.push_back(p);
    download.toInstall.clear();
    for (const ModelPack& p : missing)
        if (!required || p.required) download.toInstall.push_back(p);

    download.dlTitle->SetValue(required ? kRequiredTitle : "بسته‌های گفتار");
    if (required) {
        download.dlInfo->SetValue(
            "برای صحبت کردن با Vela، چند بسته‌ی کوچک باید یک بار روی گوشی نصب شود (حدود " +
            Mb(TotalBytes(download.toInstall)) +
            " مگابایت). بهتر است به وای‌فای وصل باشی.");
    } else {
        download.dlInfo->SetValue(missing.empty()
                                      ? "همه‌ی بسته‌ها نصب شده‌اند."
                                      : "بسته‌هایی که می‌توانی نصب کنی:");
    }
    download.dlStatus->SetValue("");
    SetProgress(0);
    BuildDownloadButtons(download.toInstall, required);
}

// Replaces the buttons with one of two sets: a single install of all packs plus "later" for the
// required ones, or a button per pack plus "back". An empty list gives "back" alone, even when
// required is set.
void TutorApp::BuildDownloadButtons(const std::vector<ModelPack>& packs, bool required) {
    UiKit::Clear(download.dlButtons);
    if (required && !packs.empty()) {
        // The handler holds its own copy of the packs, so a later change to toInstall doesn't
        // alter what this button installs.
        UiKit::PrimaryButton(download.dlButtons, "دانلود (" + Mb(TotalBytes(packs)) + " مگابایت)",
                             [this, packs] { Spawn(RunInstall(packs, true, Lifetime()), "speech packs"); })
            ->rectTransform()
            .name = "Install";
        UiKit::OutlineButton(download.dlButtons, "بعداً (فقط گفتگوی تایپی)",
                             [this] {
                                 Settings().SetInt(SkippedKey, 1);
                                 Settings().Save();
                                 Proceed();
                             })
            ->rectTransform()
            .name = "Skip";
        return;
    }
    for (const ModelPack& p : packs) {
        UiKit::PrimaryButton(
            download.dlButtons, p.title + "  (" + Mb(p.bytes) + " مگابایت)",
            [this, p] { Spawn(RunInstall({p}, false, Lifetime()), "speech packs"); }, "surface2", "text")
            ->rectTransform()
            .name = "Pack";
    }
    UiKit::OutlineButton(download.dlButtons, Strings::T("common.back"), [this] { OpenProfile(); })
        ->rectTransform()
        .name = "Back";
}

// Installs the packs in order under one progress bar. The list comes by value because the
// coroutine outlives the call that started it, and clearing the buttons below removes the one
// whose handler held the list.
engine::Task<void> TutorApp::RunInstall(std::vector<ModelPack> packs, bool required,
                                        engine::CancellationToken ct) {
    if (download.downloading) co_return;
    // Set before the first co_await, so a second tap can't slip in between the check and the flag.
    download.downloading = true;
    UiKit::Clear(download.dlButtons);
    UiKit::OutlineButton(download.dlButtons, "انصراف",
                         [this] {
                             if (download.dlCts) download.dlCts->Cancel();
                         })
        ->rectTransform()
        .name = "Cancel";
    // Two things can stop the run: the cancel button, through dlCts, and the app's lifetime,
    // through ct. Both cancel this source, so the handlers below look at ct to tell which it was.
    auto cts = std::make_shared<engine::CancellationSource>();
    download.dlCts = cts;
    download.dlLink = ct.Register([cts] { cts->Cancel(); });

    const std::int64_t total = TotalBytes(packs);
    std::int64_t before = 0;
    try {
        for (const ModelPack& p : packs) {
            download.dlStatus->SetValue(kDownloading + p.title);
            // Progress counts over the whole run: with packs of 30 and 70 MB, 35 MB into the
            // second gives (35 + 30) / 100 = 0.65. before is captured by reference, which holds
            // because it lives in this coroutine's frame while Install is awaited.
            ModelManager::Progress progress = [this, title = p.title, &before, total, ct](std::int64_t got,
                                                                                          std::int64_t) {
                if (ct.IsCancellationRequested()) return;
                SetProgress(total > 0 ? static_cast<float>(got + before) / static_cast<float>(total) : 0);
                download.dlStatus->SetValue(kDownloading + title + "  " + Mb(got + before) + " از " +
                                            Mb(total) + " مگابایت");
            };
            co_await PackManager().Install(p, progress, cts->Token());
            // A stop that came while the pack was being unpacked ends the run before the next pack.
            cts->Token().ThrowIfCancellationRequested();
            // Told right after its own pack, so a failure or stop in a later pack doesn't keep the
            // new voice from being announced.
            if (p.id == "tts-kitten") OnVoicePackInstalled();
            before += p.bytes;
        }
    } catch (const engine::OperationCanceled&) {
        // When the app is ending the cancellation goes on up and no widget is touched; otherwise
        // the learner pressed cancel, and the same packs are offered again.
        if (ct.IsCancellationRequested()) throw;
        download.downloading = false;
        download.dlStatus->SetValue(
            "دانلود متوقف شد؛ بعداً از همین‌جا ادامه می‌یابد.");
        BuildDownloadButtons(packs, required);
        co_return;
    } catch (const std::exception& e) {
        if (ct.IsCancellationRequested()) throw engine::OperationCanceled();
        download.downloading = false;
        // Only an IoError's own message is shown to the learner; any other failure reads as a lost
        // connection, while ReportFailure gets the error itself.
        const bool io = dynamic_cast<const engine::IoError*>(&e) != nullptr;
        const std::string reason = io ? e.what() : "اتصال قطع شد";
        download.dlStatus->SetValue(
            "خطا: " + reason +
            ". دوباره امتحان کن (دانلود از همان‌جا ادامه می‌یابد).");
        ReportFailure(e, {.Flow = "speech packs"});
        BuildDownloadButtons(packs, required);
        co_return;
    }
    SetProgress(1);
    download.dlStatus->SetValue("نصب شد.");
    // Cleared before moving on, because the refreshed screen below offers buttons that would be
    // refused while the flag is set.
    download.downloading = false;
    if (required) {
        Proceed();
    } else {
        co_await ShowDownload(false, ct);
    }
}

// Uses a manager put in place from outside if there is one, else makes its own on first use. That
// needs engines.api to be set already, since the pack source is built on the client.
ModelManager& TutorApp::PackManager() {
    if (engines.models == nullptr) {
        engines.packSource = std::make_unique<ApiPackSource>(*engines.api);
        engines.ownedModels = std::make_unique<ModelManager>(*engines.packSource);
        engines.models = engines.ownedModels.get();
    }
    return *engines.models;
}

// Installs just the two packs speech recognition needs, skipping those already there. Nothing is
// caught here: errors and cancellation reach the caller, and the download screen's widgets and
// flag are left alone.
engine::Task<void> TutorApp::InstallStt(std::function<void(float)> progress, engine::CancellationToken ct) {
    ModelManager& models = PackManager();
    std::vector<ModelPack> manifest = co_await models.FetchManifest();
    std::vector<ModelPack> packs;
    for (const ModelPack& p : manifest)
        if ((p.id == "vad" || p.id == "stt-parakeet") && !models.IsInstalled(p)) packs.push_back(p);
    const std::int64_t total = TotalBytes(packs);
    std::int64_t done = 0;
    for (const ModelPack& p : packs) {
        ModelManager::Progress report = [&progress, &done, total](std::int64_t got, std::int64_t) {
            if (progress)
                progress(total > 0 ? static_cast<float>(got + done) / static_cast<float>(total) : 0);
        };
        co_await models.Install(p, report, ct);
        done += p.bytes;
    }
    // Also reached when nothing was missing, so the caller sees a full bar in that case too.
    if (progress) progress(1);
}

}  // namespace tutor
