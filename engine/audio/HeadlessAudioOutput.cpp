/*
 * Reads the frame clock, so time advances only with it.
 */
#include "engine/audio/HeadlessAudioOutput.h"

#include "engine/core/Time.h"

namespace engine {

double HeadlessAudioOutput::Clock() const {
    return Time::SinceStart();
}

}  // namespace engine
