// The JSON record readers, as the server reads request bodies and the app reads answers: every record
// either reads or fails with JsonError, and what was read writes and reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "backend/Records.h"
#include "engine/io/Json.h"
#include "speech/ModelPack.h"

namespace {

template <typename T>
void ReadAndRoundTrip(const engine::OrderedJson& value) {
    T record;
    try {
        record = engine::FromJsonValue<T>(value);
    } catch (const engine::JsonError&) {
        return;
    }
    std::string text = engine::ToJson(record);
    if (engine::ToJson(engine::FromJson<T>(text)) != text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    engine::OrderedJson value;
    try {
        value = engine::ParseJson(text, engine::NulInStrings::Refused);
    } catch (const engine::JsonError&) {
        return 0;
    }
    ReadAndRoundTrip<tutor::ChatRequest>(value);
    ReadAndRoundTrip<tutor::SessionEndRequest>(value);
    ReadAndRoundTrip<tutor::ProfileRequest>(value);
    ReadAndRoundTrip<tutor::AddVocabRequest>(value);
    ReadAndRoundTrip<tutor::VocabReviewRequest>(value);
    ReadAndRoundTrip<tutor::LearnerState>(value);
    ReadAndRoundTrip<tutor::WalletResponse>(value);
    ReadAndRoundTrip<std::vector<tutor::TutorCharacter>>(value);
    ReadAndRoundTrip<tutor::ModelManifest>(value);
    return 0;
}
