// The avatar for glTF characters whose face has no blend shapes but named face bones: a jaw that turns
// and lip, cheek, brow and nose bones that slide. Lip-sync opens the jaw and shapes the lips through a
// four-phase vowel cycle; emotions move lip corners, cheeks, nose and brows; the whole model sways. At
// set-up it finds by experiment which way the jaw opens and measures the face to scale every offset.
// Accepts a model with "Head", "Jaw" and "LowerLip".
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>

#include "avatars/AvatarMotion.h"
#include "avatars/IModelAvatar.h"
#include "engine/math/Rect.h"
#include "engine/scene/SceneComponent.h"

namespace tutor {

class BoneFaceAvatar : public engine::SceneComponent, public IModelAvatar {
  public:
    struct B {
        engine::Node* t;
        engine::Vector3 pos;
        engine::Quaternion rot;
        engine::Node* parent() const;
    };
    static constexpr std::array<std::string_view, 10> Names = {
        "Jaw",    "LowerLip", "UpperLip", "LipCorner.L", "LipCorner.R",
        "Brow.L", "Brow.R",   "Cheek.L",  "Cheek.R",     "Nose"};

    explicit BoneFaceAvatar(engine::Node& node);

    bool Init(engine::Node& model) override;
    void Frame(engine::Camera& camera) override;
    void SetEmotion(Emotion emotion, float intensity) override;
    void SetState(AvatarState state) override;
    engine::AudioSource* Voice() override { return voice; }
    const char* KindName() const override { return "BoneFaceAvatar"; }
    void Update() override;

    // The first node under the model (itself included, inactive included, depth-first) named `name`.
    engine::Node* Find(std::string_view name) const;
    // Places a recorded bone at its rest position plus a world-space offset (times faceScale) expressed in
    // its parent's space; nothing for a bone that was not found.
    void Move(std::string_view name, engine::Vector3 worldOffset);

    Emotion CurrentEmotion() const { return mood.Expression; }
    float Intensity() const { return mood.Intensity; }
    AvatarState State() const { return mood.State; }
    float MouthOpen() const { return lips.Open; }
    engine::Vector3 JawAxis() const { return jawAxis; }
    float JawSign() const { return jawSign; }
    float FaceScale() const { return faceScale; }
    const engine::Bounds& Box() const { return bounds; }
    float Smile() const { return smile; }
    float Brow() const { return brow; }
    float BrowSide() const { return browSide; }
    std::size_t BoneCount() const { return bones.size(); }
    // The rest pose of a recorded bone, or null.
    const B* Bone(std::string_view name) const;

  private:
    engine::AudioSource* voice = nullptr;
    std::map<std::string, B, std::less<>> bones;
    std::array<float, 256> samples{};
    engine::Node* model = nullptr;
    engine::Node* head = nullptr;
    engine::Bounds bounds;
    engine::Vector3 jawAxis{1, 0, 0};
    float jawSign = 1;
    float faceScale = 1;
    motion::Mood mood;
    motion::LipSync lips;
    float vowelClock = 0;
    float smile = 0;
    float brow = 0;
    float browSide = 0;
    float nextLog = 0;
    engine::Quaternion modelRest;
};

}  // namespace tutor
