/*
 * Passes microphone questions and requests on to the host; requests under other names do nothing,
 * and the request's callback ignores its answer.
 */
#include "app/HostPermissions.h"

#include "engine/host/Host.h"
#include "speech/SherpaStt.h"

namespace tutor {

bool HostPermissions::IsGranted(std::string_view permission) {
    return permission == SherpaStt::RecordAudio && host.HasMicrophonePermission();
}

void HostPermissions::Request(std::string_view permission) {
    if (permission != SherpaStt::RecordAudio) return;
    host.RequestMicrophonePermission([](bool) {});
}

}  // namespace tutor
