// The JSON bodies the app sends and receives. They are the client's own record definitions, so the two
// ends of the wire can never drift apart: both headers are plain structs on engine/io's JSON rules and
// pull in nothing of the app beyond that.
#pragma once

#include "backend/Records.h"
#include "speech/ModelPack.h"

namespace velunora::server {
namespace wire = ::tutor;
}  // namespace velunora::server
