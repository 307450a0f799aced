// The word list against a real server: look-up, adding, the list and due cards, and review intervals
// that follow FSRS-6 (the expected values are worked out in FsrsTest from the published formulas).
#include <gtest/gtest.h>

#include "tests/server/integration/LiveServer.h"

namespace velunora::testing {
namespace {

// Exercises the word list over HTTP on one server shared by the suite, with a new learner for each
// test so that the list starts empty. Add and Review wrap the two writing calls, and the tests
// then read the list and the due cards to see the effect. The review test moves time forward with
// PassTime instead of waiting, and each step builds on the card state left by the one before.
class VocabTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server = new LiveServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    static LiveServer* server;

    void SetUp() override { token = server->SignIn(LiveServer::FreshPhone()); }
    // Drops the HTTP status, so tests of refused words use Call directly.
    nlohmann::json Add(const nlohmann::json& body) {
        return server->Call("POST", "/vocab/add", body, token).Json();
    }
    // Returns the whole reply, since callers check the status of refusals as well as the card.
    LiveServer::Reply Review(int id, int quality) {
        return server->Call("POST", "/vocab/review", nlohmann::json{{"word_id", id}, {"quality", quality}},
                            token);
    }

    std::string token;
};

LiveServer* VocabTest::server = nullptr;

TEST_F(VocabTest, LookupGivesThePersianMeaning) {
    // Capital letter and comma are both removed before the look-up, giving "book".
    auto book = server->Call("POST", "/vocab/lookup",
                             nlohmann::json{{"word", "Book,"}, {"context", "A book."}}, token);
    ASSERT_EQ(book.Status, 200u) << book.Body;
    EXPECT_EQ(book.Json()["word"], "book");
    std::string meaning = book.Json()["meaning_fa"];
    EXPECT_FALSE(meaning.empty());
    auto books =
        server->Call("POST", "/vocab/lookup", nlohmann::json{{"word", "books"}, {"context", ""}}, token);
    EXPECT_EQ(books.Json()["meaning_fa"], meaning) << "plural found through its dictionary form";
    // An unknown word is no error: it gets 200 and an empty meaning. The context may be left out,
    // as here.
    auto unknown = server->Call("POST", "/vocab/lookup", nlohmann::json{{"word", "zzyzxq"}}, token);
    ASSERT_EQ(unknown.Status, 200u);
    EXPECT_EQ(unknown.Json(), (nlohmann::json{{"word", "zzyzxq"}, {"meaning_fa", ""}}));
    // Nothing is left once dots and spaces are stripped, so there is no word to look up.
    EXPECT_EQ(server->Call("POST", "/vocab/lookup", nlohmann::json{{"word", " ... "}}, token).Status, 400u);
}

TEST_F(VocabTest, AddedWordsAreListedNewAndDue) {
    auto first = Add({{"word", "Book"}, {"meaning_fa", ""}, {"example", "I read a book."}});
    EXPECT_EQ(first["word"], "book");
    EXPECT_FALSE(first["meaning_fa"].get<std::string>().empty()) << "filled from the glossary";
    EXPECT_EQ(first["reps"], 0);
    EXPECT_EQ(first["interval_days"], 0);
    EXPECT_EQ(first.size(), 6u) << first.dump();
    auto second = Add({{"word", "umbrella"}, {"meaning_fa", "چتر"}, {"example", ""}});
    EXPECT_EQ(second["meaning_fa"], "چتر");
    // Normalises to "book" as well, so the existing entry comes back and the total below stays at
    // 2.
    auto again = Add({{"word", "BOOK!"}});
    EXPECT_EQ(again["id"], first["id"]) << "a word is kept once";

    auto list = server->Get("/vocab/list", token).Json();
    EXPECT_EQ(list["total"], 2);
    EXPECT_EQ(list["due_count"], 2);
    ASSERT_EQ(list["words"].size(), 2u);
    // The list runs from newest to oldest, the reverse of the due cards below.
    auto newest = list["words"][0];
    EXPECT_EQ(newest, (nlohmann::json{{"id", second["id"]},
                                      {"word", "umbrella"},
                                      {"meaning_fa", "چتر"},
                                      {"example", ""},
                                      {"status", "new"},
                                      {"due", true}}));

    // The limit shortens only the cards; total and due_count still cover both words.
    auto due = server->Get("/vocab/due?limit=1", token).Json();
    EXPECT_EQ(due["total"], 2);
    EXPECT_EQ(due["due_count"], 2);
    ASSERT_EQ(due["cards"].size(), 1u);
    EXPECT_EQ(due["cards"][0]["id"], first["id"]) << "longest due first";
    EXPECT_EQ(server->Get("/vocab/due", token).Json()["cards"].size(), 2u);
    // Values on both sides of the range and malformed ones are refused. An empty limit is refused
    // too, although leaving the parameter out is allowed.
    for (const char* bad : {"0", "-1", "abc", "101", "1.5", ""})
        EXPECT_EQ(server->Get(std::string("/vocab/due?limit=") + bad, token).Status, 400u) << bad;
    EXPECT_EQ(server->Call("POST", "/vocab/add", nlohmann::json{{"word", ""}}, token).Status, 400u);
    EXPECT_EQ(
        server->Call("POST", "/vocab/add", nlohmann::json{{"word", std::string(65, 'a')}}, token).Status,
        400u);
    // The learner state lists the words too.
    EXPECT_EQ(server->Get("/learner/state", token).Json()["vocab"], (nlohmann::json{"umbrella", "book"}));
}

TEST_F(VocabTest, ReviewsFollowTheFsrsSchedule) {
    int id = Add({{"word", "schedule"}})["id"];
    // Grades given when the card falls due (days after the previous review), as in FsrsTest:
    // stability 2.3065 → 10.9643 → 32.2033 → 2.4011 → 5.0828, then 8.2554 on the same day.
    struct Step {
        std::int64_t wait;
        int quality;
        int interval;
        const char* status;
    } steps[] = {
        {0, 4, 2, "learning"},  {2, 4, 11, "learning"}, {11, 3, 32, "known"},
        {32, 1, 2, "learning"}, {2, 4, 5, "learning"},  {0, 5, 8, "learning"},
    };
    int reps = 0;
    for (const auto& s : steps) {
        // Converts days to seconds. A wait of 0 reviews at the current time, which the last step
        // uses for a second review on the same day.
        server->PassTime(s.wait * 86400);
        auto reply = Review(id, s.quality);
        ASSERT_EQ(reply.Status, 200u) << reply.Body;
        auto card = reply.Json();
        EXPECT_EQ(card["interval_days"], s.interval) << "after quality " << s.quality << " at step " << reps;
        // Every review counts, the failed one included, so reps reaches 6. The message above
        // prints the value before this increment, which is the step's index from 0.
        EXPECT_EQ(card["reps"], ++reps);
        // This learner has added just one word, so index 0 is the card under review.
        auto word = server->Get("/vocab/list", token).Json()["words"][0];
        EXPECT_EQ(word["status"], s.status);
        EXPECT_FALSE(word["due"].get<bool>());
    }
    EXPECT_EQ(server->Get("/vocab/due?limit=10", token).Json()["due_count"], 0);
    // 8 days is the interval the last step returned, so the card is due again exactly now.
    server->PassTime(8 * 86400);
    EXPECT_EQ(server->Get("/vocab/due?limit=10", token).Json()["due_count"], 1)
        << "due again after its interval";
}

TEST_F(VocabTest, ReviewRejectsOtherQualitiesAndUnknownWords) {
    int id = Add({{"word", "quality"}})["id"];
    // 2 lies between accepted grades yet is refused: the schedule test uses 1, 3, 4 and 5.
    for (int q : {0, 2, 6, -3})
        EXPECT_EQ(Review(id, q).Status, 400u) << q;
    EXPECT_EQ(Review(id + 1000, 4).Status, 404u);
    // An id of the wrong type is a malformed request, 400, whereas a number that matches no word
    // is 404.
    EXPECT_EQ(
        server->Call("POST", "/vocab/review", nlohmann::json{{"word_id", "x"}, {"quality", 4}}, token).Status,
        400u);
    // None of the refused reviews may have touched the card, so it still counts as new.
    EXPECT_EQ(server->Get("/vocab/list", token).Json()["words"][0]["status"], "new");
}

}  // namespace
}  // namespace velunora::testing
