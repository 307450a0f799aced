// The offline tutor: picks the conversation kind the request asks for (placement, one of the topic
// scripts, or free talk), lets it write the reply, and adds the correction of the learner's last
// message with a short spoken encouragement.
#pragma once

#include "server/tutor/DialogueData.h"
#include "server/tutor/Tutor.h"

namespace velunora::server {

class BuiltinTutor final : public ITutor {
  public:
    explicit BuiltinTutor(const DialogueData& data = DialogueData::Builtin()) : data(data) {}

    TutorReply Reply(const TutorRequest& request) override;

  private:
    const DialogueData& data;
};

}  // namespace velunora::server
