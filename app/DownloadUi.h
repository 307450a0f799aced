// DownloadUi: the speech-pack download screen's widgets and its one running installation (Download.cpp).
#pragma once

#include <memory>
#include <vector>

#include "engine/core/Cancellation.h"
#include "speech/ModelPack.h"

namespace engine {
class RectTransform;
}

namespace tutor {

class PersianLabel;

struct DownloadUi {
    std::vector<ModelPack> allPacks;   // the manifest as last fetched
    std::vector<ModelPack> toInstall;  // the packs the screen offers now
    PersianLabel *dlTitle = nullptr, *dlInfo = nullptr, *dlStatus = nullptr;
    engine::RectTransform *dlFill = nullptr, *dlButtons = nullptr;
    // Cancels the running installation; the app's lifetime cancels it too (linked by dlLink).
    std::shared_ptr<engine::CancellationSource> dlCts;
    engine::CancellationRegistration dlLink;
    bool downloading = false;  // a second installation is refused while one runs
};

}  // namespace tutor
