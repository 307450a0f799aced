// A scripted server and a client pointed at it, with the data dir (and so the token store) in a
// temporary folder.
#pragma once

#include <gtest/gtest.h>

#include "backend/ApiClient.h"
#include "engine/core/Scheduler.h"
#include "engine/io/DataDir.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"

namespace tutor::testing {

class ApiClientTest : public ::testing::Test {
  protected:
    using Reply = velunora::testing::ScriptedServer::Reply;

    ApiClientTest() { engine::DataDir::Set(dir.Path()); }

    engine::SecureStore Store() {
        return engine::SecureStore(dir.Path(), engine::SecureStore::Backend::FileOnly);
    }
    ApiClient Client(std::string base = "") { return ApiClient(base.empty() ? server.Url() : base, Store()); }

    static Reply Json(unsigned status, std::string body) {
        return Reply{
            .Status = status, .Headers = {{"Content-Type", "application/json"}}, .Body = std::move(body)};
    }

    // The message of the error the task ended with ("" when it succeeded).
    template <typename T>
    static std::string FailureOf(engine::Task<T> task) {
        engine::Scheduler::Main().RunUntil([&] { return task.IsDone(); });
        try {
            task.Result();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    velunora::testing::TempDir dir;
    velunora::testing::ScriptedServer server;
};

}  // namespace tutor::testing
