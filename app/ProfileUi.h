// ProfileUi: the profile screen's widgets (Profile.cpp): its content, rebuilt on every visit, and the
// English-voice line the voice selection writes.
#pragma once

namespace engine {
class RectTransform;
}

namespace tutor {

class PersianLabel;

struct ProfileUi {
    engine::RectTransform* body = nullptr;
    PersianLabel* voiceLabel = nullptr;  // null until the profile was filled once
};

}  // namespace tutor
