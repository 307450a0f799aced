// LoginUi: the widgets and answers of sign-in, onboarding and the intro (Login.cpp), and the running SMS
// watch.
#pragma once

#include <memory>
#include <string>

#include "engine/core/Cancellation.h"

namespace engine {
class InputField;
class RectTransform;
}  // namespace engine

namespace tutor {

class PersianLabel;

struct LoginUi {
    engine::InputField *urlInput = nullptr, *phoneInput = nullptr, *codeInput = nullptr;
    engine::RectTransform *phoneGroup = nullptr, *codeGroup = nullptr;
    PersianLabel* status = nullptr;

    PersianLabel *onboardStep = nullptr, *onboardTitle = nullptr;
    engine::RectTransform* onboardOptions = nullptr;
    int step = 0;  // 0 age group, 1 goal, 2 level
    std::string ageGroup = "adult";
    std::string goal;
    std::string selfLevel = "A1";

    // The running SMS watch's source: a newer watch or a code check cancels it; null when none runs.
    std::shared_ptr<engine::CancellationSource> smsWatch;
};

}  // namespace tutor
