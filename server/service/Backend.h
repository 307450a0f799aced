// The whole backend behind one router: the database, the published folders, the tutor and every service,
// wired to the paths the app calls. main() puts it behind an HttpServer; tests do the same in-process.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "server/http/Router.h"
#include "server/service/AuthService.h"
#include "server/service/CharacterCatalogue.h"
#include "server/service/CharacterService.h"
#include "server/service/ChatService.h"
#include "server/service/Clock.h"
#include "server/service/LearnerService.h"
#include "server/service/PackManifest.h"
#include "server/service/PaymentGateway.h"
#include "server/service/ServerConfig.h"
#include "server/service/ShopService.h"
#include "server/service/SmsSender.h"
#include "server/service/Store.h"
#include "server/service/VocabService.h"
#include "server/tutor/Tutor.h"

namespace velunora::server {

class Backend {
  public:
    // Opens or creates the database under config.Data, loads the catalogue and the manifest. Throws
    // (engine::IoError, engine::JsonError, std::runtime_error) when any of them cannot be used.
    Backend(const ServerConfig& config, std::unique_ptr<ITutor> tutor, Clock clock = SystemClock());

    // The routes; their handlers refer to this Backend, which must outlive the server that runs them.
    http::Router Routes();

    // The base URL given to browsers (payment pages), known once the server listens.
    void SetPublicUrl(std::string url);

  private:
    std::int64_t Learner(const http::Request& request);
    // The address the per-address limits count: the peer's, or with --trust-proxy the one the proxy
    // forwarded (the last X-Forwarded-For entry).
    std::string ClientAddress(const http::Request& request) const;
    std::string PublicUrl(const http::Request& request);

    ServerConfig config;
    std::unique_ptr<Store> store;
    std::unique_ptr<SmsSender> sms;
    CharacterCatalogue catalogue;
    PackManifest packs;
    std::unique_ptr<ITutor> tutor;
    AuthService auth;
    LearnerService learners;
    VocabService vocab;
    std::unique_ptr<PaymentGateway> payments;  // empty: the development gateway or none
    ShopService shop;
    CharacterService characters;
    ChatService chat;

    std::mutex publicUrlMutex;
    std::string publicUrl;
};

}  // namespace velunora::server
