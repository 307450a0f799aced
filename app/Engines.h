// Engines: the long-lived objects behind the app — the backend client, the recogniser and synthesisers,
// the speech pack manager. The app makes its own once (the client at start-up, the rest on the first
// sign-in); tools and tests without a host put theirs in place instead (TutorApp::UseEngines).
#pragma once

#include <memory>

namespace tutor {

class ApiClient;
class ApiPackSource;
class BabbleTts;
class FallbackTts;
class ITtsEngine;
class ModelManager;
class SherpaStt;
class SherpaTts;

struct Engines {
    Engines();
    ~Engines();

    ApiClient* api = nullptr;
    SherpaStt* stt = nullptr;
    SherpaTts* sherpa = nullptr;
    ITtsEngine* tts = nullptr;  // the synthesiser turns speak with (the fallback pair once made)
    ModelManager* models = nullptr;

    std::unique_ptr<ApiClient> ownedApi;
    std::unique_ptr<SherpaTts> ownedSherpa;
    std::unique_ptr<SherpaStt> ownedStt;
    std::unique_ptr<BabbleTts> babble;
    std::unique_ptr<FallbackTts> fallbackTts;
    std::unique_ptr<ApiPackSource> packSource;
    std::unique_ptr<ModelManager> ownedModels;
};

}  // namespace tutor
