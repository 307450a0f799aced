// One tutor turn through the orchestrator: synthesis starts as sentences arrive and playback follows the
// stream's order; interruption, failures, balance and the session summary.
#include "tests/conversation/TurnFixture.h"

using namespace tutor;
using namespace tutor::testing;
using namespace std::chrono_literals;

// Clips synthesised early must queue rather than overlap or leave a gap, so the test measures the
// time between the starts of neighbouring clips.
TEST_F(TurnTest, SecondClipReadyBeforeTheFirstEndsPlaysRightAfterIt) {
    tts.seconds = 0.3;
    // One frame of synthesis against 0.3 s of playback means the later clips are ready well before
    // their turn to play.
    tts.framesFor = {{"One.", 1}, {"Two.", 1}, {"Three.", 1}};
    ScriptReply(
        {Sentence("One.") + Sentence("Two.") + Sentence("Three.") + Event("done", R"({"balance":70})")});
    std::vector<std::pair<std::string, double>> started;
    app.Orchestrator().Message.Subscribe([&](const std::string& role, const std::string& text) {
        // The assistant message is announced when its sentence starts to play, so its timestamp
        // serves as the clip's start time.
        if (role == "assistant") started.emplace_back(text, engine::Time::SinceStart());
    });
    auto turn = app.Orchestrator().RunTurnAsync(std::string("Hello"));
    ASSERT_TRUE(PumpUntil([&] { return turn.IsDone(); }));
    // Result rethrows whatever ended the turn, so a failed turn stops the test here and not at a
    // confusing count below.
    turn.Result();
    ASSERT_EQ(started.size(), 3u);
    // Each clip plays 0.3 s; the next starts within two frames of the previous one's end.
    EXPECT_NEAR(started[1].second - started[0].second, 0.3, 2 * kFrame + 1e-9);
    EXPECT_NEAR(started[2].second - started[1].second, 0.3, 2 * kFrame + 1e-9);
    ASSERT_EQ(app.Orchestrator().History().size(), 2u);
    // The three sentences become one history entry, joined with single spaces.
    EXPECT_EQ(app.Orchestrator().History()[1].content, "One. Two. Three.");
    EXPECT_EQ(app.Balance(), 70);
}

TEST_F(TurnTest, LateFirstSentenceKeepsThinkingUntilItsAudioIsReady) {
    tts.framesFor = {{"Finally.", 15}};
    ScriptReply({Sentence("Finally.") + Event("done", "{}")}, 150ms);
    auto turn = app.Orchestrator().RunTurnAsync(std::string("Hi"));
    // The frame count below starts only once synthesis has been requested. Ten frames are fewer
    // than the fifteen the clip needs, so the state must not have changed yet.
    PumpUntil([&] { return !tts.requested.empty(); });
    EXPECT_EQ(avatar.calls.back(), "state 2");  // Thinking while the clip is being made
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_EQ(avatar.calls.back(), "state 2");
    ASSERT_TRUE(PumpUntil([&] { return turn.IsDone(); }));
    // Searches the whole call list because the turn is over by now and later states may have
    // followed this one.
    EXPECT_NE(std::find(avatar.calls.begin(), avatar.calls.end(), "state 3"), avatar.calls.end());
}

TEST_F(TurnTest, InterruptDuringTheSecondSentenceStopsAtOnceAndAddsNoReply) {
    tts.seconds = 1.0;
    // "Two." starts about 1 s after "One.", roughly half a second before the 1500 ms pause lets
    // "Three." through, so the interruption lands while the stream is still open.
    ScriptReply({Sentence("One.") + Sentence("Two."), Sentence("Three.") + Event("done", "{}")}, 1500ms);
    std::vector<std::string> spoken;
    app.Orchestrator().Message.Subscribe([&](const std::string& role, const std::string& text) {
        if (role == "assistant") spoken.push_back(text);
    });
    auto turn = app.Orchestrator().RunTurnAsync(std::string("Hi"));
    ASSERT_TRUE(PumpUntil([&] { return spoken.size() == 2; }));
    EXPECT_TRUE(app.Orchestrator().IsSpeaking());
    app.Orchestrator().Interrupt();
    // No frame runs between the interruption and this check, so the voice has to stop inside the
    // call itself.
    EXPECT_FALSE(avatar.voice->IsPlaying());
    ASSERT_TRUE(PumpUntil([&] { return turn.IsDone(); }));
    // An interruption is a normal end of the turn, not an error for the caller to handle.
    EXPECT_NO_THROW(turn.Result());
    // Still two after the turn has ended: "Three." was never announced.
    EXPECT_EQ(spoken.size(), 2u);
    EXPECT_EQ(app.Orchestrator().History().size(), 1u);  // the learner's turn only
}

TEST_F(TurnTest, EmptyTypedTextEndsAtOnceWithoutARequest) {
    auto turn = app.Orchestrator().RunTurnAsync(std::string("   "));
    ASSERT_TRUE(PumpUntil([&] { return turn.IsDone(); }, 0.5));
    // The exact list shows that the avatar never entered the thinking state; blank text counts as
    // no text.
    EXPECT_EQ(avatar.calls, (std::vector<std::string>{"state 0"}));
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(app.Orchestrator().History().empty());
}

TEST_F(TurnTest, ErrorEventAfterTwoSentencesSpeaksBothThenFails) {
    // The error follows both sentences in the same chunk, so they are already queued when it is
    // read. The failure has to wait until they have been spoken.
    ScriptReply({Sentence("One.") + Sentence("Two.") + Event("error", "{}") + Event("done", "{}")});
    auto turn = app.Orchestrator().RunTurnAsync(std::string("Hi"));
    ASSERT_TRUE(PumpUntil([&] { return turn.IsDone(); }));
    EXPECT_THROW(turn.Result(), TutorUnavailableException);
    EXPECT_EQ(tts.ready, (std::vector<std::string>{"One.", "Two."}));
    // A reply that fails is left out of the history even though the learner heard part of it.
    EXPECT_EQ(app.Orchestrator().History().size(), 1u);
}

TEST_F(TurnTest, SynthesisFailureEndsTheReplyAndStopsTheStream) {
    tts.failOn = "One.";
    // The first clip fails while the second chunk is still 300 ms away, so the turn has to end
    // with a stream that has not finished.
    ScriptReply({Sentence("One."), Sentence("Two.") + Event("done", "{}")}, 300ms);
    auto turn = app.Orchestrator().RunTurnAsync(std::string("Hi"));
    ASSERT_TRUE(PumpUntil([&] { return turn.IsDone(); }));
    EXPECT_THROW(turn.Result(), std::runtime_error);
    EXPECT_EQ(app.Orchestrator().History().size(), 1u);
}

TEST_F(TurnTest, BalanceArrivesWhileEarlierSentencesStillPlay) {
    tts.seconds = 1.0;
    ScriptReply({Sentence("Long one.") + Event("done", R"({"credits_charged":3,"balance":41})")});
    auto turn = app.Orchestrator().RunTurnAsync(std::string("Hi"));
    // The balance is applied when the done event is read, not when the turn ends; the 1 s clip
    // leaves time to see the difference.
    ASSERT_TRUE(PumpUntil([&] { return app.Balance() == 41; }));
    EXPECT_TRUE(app.Orchestrator().IsSpeaking());
    // Lets the turn run out before the fixture it uses is torn down.
    PumpUntil([&] { return turn.IsDone(); });
}

TEST_F(TurnTest, SpeakerChosenBeforeInitIsApplied) {
    ConversationOrchestrator fresh;
    // Both setters run before any voice exists, so Init has to remember the choices and apply them
    // to the voice it picks.
    fresh.SetVoiceSpeaker(5);
    fresh.SetVoiceMale(true);
    fresh.Init(api.get(), stt.get(), &tts);
    ASSERT_TRUE(fresh.Voice().has_value());
    EXPECT_EQ(fresh.Voice()->Speaker, 5);
    EXPECT_TRUE(fresh.Voice()->Male);
    // Id and language were never set here; they come from the voice Init selected, and the earlier
    // choices must leave them alone.
    EXPECT_EQ(fresh.Voice()->Id, "kokoro:af_heart");
    EXPECT_EQ(fresh.Voice()->Language, "en");
}

TEST_F(TurnTest, EndSessionDuringAReplySendsTheHistoryAsItStands) {
    tts.seconds = 1.0;
    ScriptReply({Sentence("One."), Sentence("Two.") + Event("done", "{}")}, 500ms);
    server.Script("POST", "/learner/session-summary",
                  Reply{.Headers = {{"Content-Type", "application/json"}}, .Body = R"({"cefr_level":"A2"})"});
    auto turn = app.Orchestrator().RunTurnAsync(std::string("I like tea"));
    ASSERT_TRUE(PumpUntil([&] { return app.Orchestrator().IsSpeaking(); }));
    auto end = app.Orchestrator().EndSessionAsync(false);
    // Ending the session silences the voice within the call, before another frame runs.
    EXPECT_FALSE(avatar.voice->IsPlaying());
    ASSERT_TRUE(PumpUntil([&] { return end.IsDone() && turn.IsDone(); }));
    EXPECT_EQ(end.Result().cefr_level, "A2");
    // "One." was already being heard but is absent, because a reply enters the history only when
    // it completes. The comparison is on the exact text, so field order matters too.
    EXPECT_EQ(server.LastRequest("/learner/session-summary")->Body,
              R"({"transcript":[{"role":"user","content":"I like tea"}],"placement":false})");
}

TEST_F(TurnTest, ChatRequestCarriesCharacterScenarioAndPlacement) {
    app.Orchestrator().character.displayName = "Nova";
    app.Orchestrator().character.persona = "Calm.";
    app.Orchestrator().ScenarioId = "cafe";
    app.Orchestrator().Placement = true;
    // A reply without sentences is enough, since only the request body is checked.
    ScriptReply({Event("done", "{}")});
    auto turn = app.Orchestrator().RunTurnAsync(std::string("Hi"));
    ASSERT_TRUE(PumpUntil([&] { return turn.IsDone(); }));
    EXPECT_EQ(
        server.LastRequest("/chat/stream")->Body,
        R"({"messages":[{"role":"user","content":"Hi"}],"character":{"name":"Nova","persona":"Calm."},"scenario_id":"cafe","placement":true})");
}

TEST_F(TurnTest, ListeningLeansTowardsTheTutorsLastWordsAndTheTopic) {
    app.Orchestrator().ScenarioId = "job_interview";
    // One recognition result for each of the two turns, used in order.
    plugin.heard = {"hello", "I am a nurse"};
    ScriptReply({Sentence("Welcome.") + Sentence("What is your job?") + Event("done", "{}")});
    for (int turnNumber = 0; turnNumber < 2; ++turnNumber) {
        // No typed text makes the turn listen through the recogniser.
        auto turn = app.Orchestrator().RunTurnAsync(std::nullopt);
        ASSERT_TRUE(PumpUntil([&] { return turn.IsDone(); }));
        turn.Result();
    }
    std::lock_guard lock(plugin.mutex);
    // The first turn has no tutor words yet, so its context is the scenario id with the underscore
    // turned into a space. The second puts the whole previous reply first, then a line break and
    // the topic.
    EXPECT_EQ(plugin.contexts,
              (std::vector<std::string>{"job interview", "Welcome. What is your job?\njob interview"}));
}
