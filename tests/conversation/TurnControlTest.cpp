// Turn control: what the conversation screen is told, one turn at a time, placement counting and leaving.
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "tests/conversation/TurnFixture.h"
#include "ui/PersianLabel.h"
#include "ui/Strings.h"

using namespace tutor;
using namespace tutor::testing;
using namespace std::chrono_literals;

namespace {
// Runs a whole TutorApp through conversation turns and checks them by the log of lines that the
// screen hands to OnTold. A test scripts what the recogniser hears and what the chat stream
// answers, calls StartChat, starts a voice or typed turn, and pumps frames until TurnBusy turns
// false. The log covers the whole test, so exact sequences are compared from an index taken after
// StartChat, while single notes are searched for anywhere. After() makes that cut by copying, and
// yields an empty list when nothing was added since the index.
std::vector<std::string> After(const std::vector<std::string>& told, std::size_t from) {
    return {told.begin() + static_cast<std::ptrdiff_t>(from), told.end()};
}
}  // namespace

TEST_F(TurnTest, VoiceTurnTellsTheScreenInOrder) {
    plugin.heard = {"I goed to school"};
    // The second chunk carries three events at once, so the reader has to split events by their
    // own framing and not by network chunk.
    ScriptReply({Sentence("Nice!"),
                 Event("correction", R"({"sentence":"I went to school","tip":"went"})") +
                     Sentence("Where is it?", "Thinking") + Sentence("Tell me more."),
                 Event("done", R"({"balance":16})")},
                20ms);
    // The clips are held until the whole stream is in, so the correction and the balance land while
    // the avatar is still thinking and the order below is exact.
    tts.holdAll = true;
    app.StartChat("", false);
    // Taken after StartChat, so the lines told while the chat opens stay out of the comparison.
    const std::size_t from = Told().size();
    app.StartVoiceTurn();
    // The balance arrives in the last event, so seeing 16 means the sentences and the correction
    // have already come off the stream. Release only marks a text as ready, and the held clips
    // notice it on a later frame.
    ASSERT_TRUE(PumpUntil([&] { return app.Balance() == 16; }));
    for (const char* s : {"Nice!", "Where is it?", "Tell me more."})
        tts.Release(s);
    ASSERT_TRUE(PumpUntil([&] { return !app.TurnBusy(); }));
    // The live bubble is added empty and filled once the text is recognised. Speaking is told
    // again before each sentence, and the credits shown are an eighth of the balance: 16 gives 2.
    EXPECT_EQ(
        After(Told(), from),
        (std::vector<std::string>{"AddUser  (live)", "SetState Listening", "SetUserText I goed to school",
                                  "SetState Thinking", "AddCorrection I went to school | went",
                                  "SetCredits 2", "SetState Speaking", "AddVelaSentence Nice!",
                                  "SetState Speaking", "AddVelaSentence Where is it?", "SetState Speaking",
                                  "AddVelaSentence Tell me more.", "FinishVela", "SetState Idle"}));
}

// A typed turn has no live bubble and no listening state, and it hands back to Typing where a
// voice turn ends in Idle.
TEST_F(TurnTest, TypedTurnEndsInTyping) {
    // At 0.02 s of frame clock per pumped frame, a one-second clip lasts 50 frames.
    tts.seconds = 1.0;
    ScriptReply({Sentence("Hello!"), Event("done", R"({"balance":80})")}, 100ms);
    app.StartChat("cafe", false);
    const std::size_t from = Told().size();
    app.SendTyped("Hi there");
    ASSERT_TRUE(PumpUntil([&] { return !app.TurnBusy(); }));
    // The balance comes while the one-second sentence is still playing.
    EXPECT_EQ(After(Told(), from),
              (std::vector<std::string>{"SetUserText Hi there", "SetState Thinking", "SetState Speaking",
                                        "AddVelaSentence Hello!", "SetCredits 10", "FinishVela",
                                        "SetState Typing"}));
}

TEST_F(TurnTest, NothingHeardRemovesTheLiveBubble) {
    // An empty transcript is how the plugin double reports that nothing was heard.
    plugin.heard = {""};
    app.StartChat("", false);
    app.StartVoiceTurn();
    ASSERT_TRUE(PumpUntil([&] { return !app.TurnBusy(); }));
    EXPECT_EQ(Told()[Told().size() - 2], "RemoveLiveUser");
    EXPECT_EQ(Told().back(), "SetState NoHear");
    // With no text there is nothing to answer, so the turn must end before a chat request is sent.
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(TurnTest, SecondTapWhileThinkingAndTypingDuringAVoiceTurnStartNothing) {
    // The second text is there so that a wrongly started second recording would have something to
    // say and would show up in the counts below.
    plugin.heard = {"hello", "again"};
    ScriptReply({Sentence("Hi!") + Event("done", "{}")}, 300ms);
    app.StartChat("", false);
    app.StartVoiceTurn();
    // Both attempts must fall inside the running turn, so they wait for Thinking, which the 300 ms
    // pause in the reply holds open.
    ASSERT_TRUE(PumpUntil([&] { return app.Conversation().State() == ConvState::Thinking; }));
    app.StartVoiceTurn();
    app.SendTyped("dropped");
    ASSERT_TRUE(PumpUntil([&] { return !app.TurnBusy(); }));
    // One learner entry and one tutor entry: neither the second tap nor the typed text was kept
    // for later.
    EXPECT_EQ(app.Orchestrator().History().size(), 2u);
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(TurnTest, InterruptedTurnStaysInterruptedAndTheNextTapStartsANewTurn) {
    // Two seconds of speech is 100 pumped frames, which leaves room to interrupt while the state
    // is still Speaking.
    tts.seconds = 2.0;
    plugin.heard = {"hello", "second"};
    ScriptReply({Sentence("A long sentence.") + Event("done", "{}")});
    app.StartChat("", false);
    app.StartVoiceTurn();
    ASSERT_TRUE(PumpUntil([&] { return app.Conversation().State() == ConvState::Speaking; }));
    app.InterruptSpeech();
    ASSERT_TRUE(PumpUntil([&] { return !app.TurnBusy(); }));
    // The end of the cancelled turn must not overwrite the state with Idle.
    EXPECT_EQ(app.Conversation().State(), ConvState::Interrupted);
    EXPECT_EQ(Told().back(), "SetState Interrupted");
    app.StartVoiceTurn();
    // Checked before any frame is pumped: the turn counts as busy as soon as StartVoiceTurn
    // returns.
    EXPECT_TRUE(app.TurnBusy());
    // Only lets the second turn run out; its outcome is not part of this test.
    PumpUntil([&] { return !app.TurnBusy(); });
}

TEST_F(TurnTest, OutOfCreditsOpensTheSheetAndKeepsTheLearnersTurn) {
    server.Script("POST", "/chat/stream",
                  Reply{.Status = 402, .Body = R"({"error":"insufficient_credits"})"});
    app.StartChat("", false);
    app.SendTyped("Hello");
    ASSERT_TRUE(PumpUntil([&] { return !app.TurnBusy(); }));
    EXPECT_NE(std::find(Told().begin(), Told().end(), "ShowCreditsSheet true"), Told().end());
    // The single entry is the learner's message, which stays although no reply came.
    EXPECT_EQ(app.Orchestrator().History().size(), 1u);
    EXPECT_EQ(Told().back(), "SetState Typing");
}

TEST_F(TurnTest, TutorUnavailableAndOtherErrorsBecomeNotes) {
    // The note for an unavailable tutor contains this name, so it is set to a known value before
    // the text is compared.
    Strings::Tutor = "Vela";
    // The first failure arrives as an event inside a stream that has already delivered a sentence.
    ScriptReply({Sentence("Hi.") + Event("error", "{}")});
    app.StartChat("", false);
    app.SendTyped("Hello");
    ASSERT_TRUE(PumpUntil([&] { return !app.TurnBusy(); }));
    EXPECT_NE(std::find(Told().begin(), Told().end(),
                        "AddNote Vela الان در دسترس نیست. کمی بعد دوباره امتحان کنید."),
              Told().end());

    // The second failure is the HTTP status itself. The expected note carries the 500 but not the
    // body "down", and ends right after the colon.
    server.Script("POST", "/chat/stream", Reply{.Status = 500, .Body = "down"});
    app.SendTyped("Again");
    ASSERT_TRUE(PumpUntil([&] { return !app.TurnBusy(); }));
    EXPECT_NE(std::find(Told().begin(), Told().end(), "AddNote خطا: chat failed (500): "), Told().end());
}

TEST_F(TurnTest, PlacementCountsAnswersAndLeavesAfterTheSeventh) {
    ScriptReply({Sentence("Next question?") + Event("done", "{}")});
    server.Script("POST", "/learner/session-summary",
                  Reply{.Headers = {{"Content-Type", "application/json"}},
                        .Body = R"({"cefr_level":"B1","summary":"خوب بود"})"});
    // The second argument turns on the placement count; the other tests pass false.
    app.StartChat("", true);
    for (int answer = 1; answer <= 7; ++answer) {
        app.SendTyped("answer " + std::to_string(answer));
        ASSERT_TRUE(PumpUntil([&] { return !app.TurnBusy(); }));
        if (answer == 1) {
            // The count, "1 of 7" in Persian digits, is told after the turn's closing state, so it
            // is the last line.
            EXPECT_EQ(Told().back(), "AddNote ۱ از ۷");
        }
    }
    // No frame is pumped after the seventh turn ends, so the thanks must already be told by then.
    // Leaving takes further frames, because the summary is fetched from the server first.
    EXPECT_NE(std::find(Told().begin(), Told().end(), "AddNote ممنون، همین کافی است!"), Told().end());
    ASSERT_TRUE(PumpUntil([&] { return app.ActiveScreenName() == "Home"; }));
    EXPECT_NE(std::find(Told().begin(), Told().end(), "AddNote در حال تعیین سطح…"), Told().end());
    // The level dialog, then home.
    engine::RectTransform* panel = host.Ui().Find("Dialog/Panel");
    ASSERT_NE(panel, nullptr);
    // The texts are found by position in the panel: child 1 is the level line and child 2 the
    // summary, so reordering the dialog breaks these checks.
    EXPECT_EQ(panel->GetChild(1)->GetComponent<PersianLabel>()->Value(),
              "سطح تو: B1 (" + Strings::LevelName("B1") + ")");
    EXPECT_EQ(panel->GetChild(2)->GetComponent<PersianLabel>()->Value(), "خوب بود");
    EXPECT_EQ(app.SelectedTab(), Tab::Home);
    EXPECT_EQ(app.Learner().cefr_level, "B1");
}

TEST_F(TurnTest, LeavingBeforeAnythingWasSaidGoesHomeWithoutASummary) {
    app.StartChat("", false);
    EXPECT_EQ(app.ActiveScreenName(), "Conversation");
    // The screen has changed by the time the call returns, before any frame; the rest of the home
    // sequence runs in the frames pumped below.
    auto leave = app.LeaveChat(app.Lifetime());
    EXPECT_EQ(app.ActiveScreenName(), "Home");
    ASSERT_TRUE(PumpUntil([&] { return leave.IsDone(); }));
    EXPECT_EQ(app.ActiveScreenName(), "Home");
    EXPECT_EQ(app.SelectedTab(), Tab::Home);
    EXPECT_TRUE(app.LoggedInUi());  // the home sequence ran
    EXPECT_FALSE(server.LastRequest("/learner/session-summary").has_value());
}

TEST_F(TurnTest, StartingWithAZeroBalanceOpensTheCreditsSheet) {
    app.SetBalance(0);
    app.StartChat("", false);
    EXPECT_EQ(Told().back(), "ShowCreditsSheet true");
    // Zero opens the sheet but a negative balance does not. Only the last line is compared, since
    // the log still holds the sheet opened by the first chat.
    app.SetBalance(-1);
    app.StartChat("", false);
    EXPECT_NE(Told().back(), "ShowCreditsSheet true");
}

TEST_F(TurnTest, ARebuildDuringAStreamingReplyEndsWithTheWholeReplyInItsOneBubble) {
    // The pauses between the four chunks give the test time to redraw the interface twice while
    // the reply is still coming in.
    ScriptReply({Sentence("One."), Sentence("Two."), Sentence("Three."), Event("done", R"({"balance":80})")},
                150ms);
    app.StartChat("", false);
    app.SendTyped("Hi there");
    ASSERT_TRUE(PumpUntil([&] { return app.Conversation().State() == ConvState::Thinking; }));
    app.RebuildUi();  // a theme change while the tutor thinks: the dots are drawn again, once
    // Looked up afresh on each call, because a rebuild replaces the rows and a kept pointer would
    // go stale.
    auto content = [&] { return host.Ui().Find("Conversation/List/Scroll/Viewport/Content"); };
    auto rows = [&](const std::string& name) {
        std::vector<engine::RectTransform*> found;
        for (int i = 0; i < content()->childCount(); ++i) {
            engine::RectTransform* row = content()->GetChild(i);
            // Rows marked for destruction can still be listed as children, so they are skipped or
            // a redraw would seem to double the bubbles.
            if (!row->IsBeingDestroyed() && row->Find(name) != nullptr) found.push_back(row);
        }
        return found;
    };
    Frame();
    EXPECT_EQ(rows("Dots").size(), 1u);

    ASSERT_TRUE(PumpUntil([&] { return !rows("Wrap/Bubble/Flow").empty(); }));
    // A gesture bar comes up mid-reply: the insets change and the whole interface is drawn again.
    host.SetSafeArea({0, 33.75f, 405, 900 - 33.75f - 45});
    const std::size_t from = Told().size();
    // Frame() runs only the clock and the scheduler, so the test calls Update itself to have the
    // new insets noticed. The safe area is now 821.25 high: 900 - 33.75 - 45.
    app.Update();
    EXPECT_EQ(After(Told(), from), std::vector<std::string>{});  // drawn again, not told anything new
    ASSERT_TRUE(PumpUntil([&] { return !app.TurnBusy(); }));
    Frame();

    EXPECT_EQ(app.Conversation().State(), ConvState::Typing);
    EXPECT_FLOAT_EQ(app.Conversation().DockHeight(), 194);
    // The height the screen reports and the height actually laid out must agree after the redraws.
    EXPECT_FLOAT_EQ(host.Ui().Find("Conversation/Dock")->rect().height, 194);
    EXPECT_TRUE(rows("Dots").empty());
    // One row of each kind shows that neither redraw left a second copy of a bubble.
    EXPECT_EQ(rows("Wrap/Bubble/Label").size(), 1u);
    ASSERT_EQ(rows("Wrap/Bubble/Flow").size(), 1u);
    engine::RectTransform* flow = rows("Wrap/Bubble/Flow")[0]->Find("Wrap/Bubble/Flow");
    // The flow holds one child per word, and each sentence here is a single word, so three entries
    // make the whole reply.
    std::vector<std::string> words;
    for (int i = 0; i < flow->childCount(); ++i)
        if (!flow->GetChild(i)->IsBeingDestroyed())
            words.push_back(flow->GetChild(i)->Find("Text")->GetComponent<engine::Text>()->text());
    EXPECT_EQ(words, (std::vector<std::string>{"One.", "Two.", "Three."}));
    EXPECT_EQ(rows("Wrap/Chips").size(), 1u);
}
