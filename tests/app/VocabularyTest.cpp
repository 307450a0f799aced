// The word list and the card screen on the whole app against the development server: the counts and the
// hint of an empty list, the status tags, browsing with its progress and its last card, swipes that step
// only while browsing, and reviews whose grades the server schedules, with a grade or a load that fails.
#include "engine/ui/Image.h"
#include "tests/app/LearnerFixture.h"

using namespace tutor;
using namespace tutor::testing;

namespace {

class VocabularyTest : public LearnerTest {
  protected:
    void OpenWords() {
        app->OpenWords();
        Settle();
    }
    std::string Info() { return Text("Words/Info"); }
    std::string Progress() { return Text("Review/Progress"); }
    std::string CardWord() { return Text("Review/Card/Word"); }
    std::string CardMeaning() { return Text("Review/Card/Meaning"); }
    // The texts of the buttons under the card, right to left.
    std::vector<std::string> Buttons() {
        std::vector<std::string> texts;
        Collect(Find("Review/Buttons"), texts);
        return texts;
    }
    static void Collect(engine::RectTransform* node, std::vector<std::string>& out) {
        if (!node->activeInHierarchy()) return;
        if (const PersianLabel* label = node->GetComponent<PersianLabel>()) out.push_back(label->Value());
        for (int i = 0; i < node->childCount(); ++i)
            Collect(node->GetChild(i), out);
    }
    // A swipe across the card screen: the finger moves by dx pixels.
    void Swipe(float dx) {
        const engine::Vector2 from = host.Ui().ScreenRect(*Find("Review/Card")).Center();
        host.QueueInput({engine::InputKind::PointerDown, from});
        host.Step();
        for (int i = 1; i <= 8; ++i) {
            host.QueueInput({engine::InputKind::PointerMove, from + engine::Vector2{dx * float(i) / 8, 0}});
            host.Step();
        }
        host.QueueInput({engine::InputKind::PointerUp, from + engine::Vector2{dx, 0}});
        host.Step();
    }
};

}  // namespace

TEST_F(VocabularyTest, AnEmptyListShowsTheHintAndNoReviewButton) {
    NewLearner();
    LaunchHome();
    OpenWords();
    EXPECT_EQ(Info(), "");
    EXPECT_EQ(Find("Words/Start")->childCount(), 0);
    EXPECT_TRUE(Shows(
        "هنوز واژه‌ای نداری. وقتی با مربی صحبت می‌کنی، روی هر واژه بزن و آن را به فهرست اضافه کن."));
    EXPECT_EQ(Count("WordRow"), 0);
}

TEST_F(VocabularyTest, TheListCountsItsWordsAndTagsThem) {
    NewLearner();
    AddWords({"cup", "bridge", "quiet"});
    AddWords({"river"}, false);
    ApiClient client = Client();
    // One word learnt ahead of the others: no longer due.
    const VocabDue due = engine::RunSync(client.GetDueVocab(10));
    ASSERT_EQ(due.cards.size(), 4u);
    engine::RunSync(client.ReviewVocab(due.cards[0].id, 5));
    LaunchHome();
    OpenWords();
    EXPECT_EQ(Info(), "۴ واژه · ۳ واژه برای مرور امروز");
    EXPECT_TRUE(Shows("مرور واژه‌های امروز (۳)"));
    ASSERT_EQ(Count("WordRow"), 4);
    const VocabList list = engine::RunSync(client.GetVocabList());
    for (int i = 0; i < 4; ++i) {
        const VocabWord& w = list.words[std::size_t(i)];
        SCOPED_TRACE(w.word);
        engine::RectTransform* row = Nth("WordRow", i + 1);
        EXPECT_EQ(row->Find("Texts")->GetChild(0)->GetComponent<PersianLabel>()->Value(), w.word);
        EXPECT_EQ(row->Find("Texts")->GetChild(1)->GetComponent<PersianLabel>()->Value(),
                  w.meaning_fa.empty() ? "—" : w.meaning_fa);
        const std::string tag = row->Find("Tag")->GetChild(0)->GetComponent<PersianLabel>()->Value();
        EXPECT_EQ(tag, w.due                 ? "برای مرور"
                       : w.status == "new"   ? "جدید"
                       : w.status == "known" ? "یاد گرفته‌ای"
                                             : "در حال یادگیری");
    }

    // The review button starts the review of the three due words.
    TapAndSettle(host.Ui().FindText("مرور واژه‌های امروز (۳)"));
    EXPECT_EQ(app->ActiveScreenName(), "Review");
    EXPECT_EQ(Progress(), "کارت ۱ از ۳");
}

TEST_F(VocabularyTest, BrowsingShowsProgressStepsAndEndsOnTheLastCard) {
    NewLearner();
    AddWords({"one", "two", "three", "four"});
    AddWords({"zibberish"}, false);  // a word no glossary knows: no meaning
    LaunchHome();
    OpenWords();
    const VocabList list = engine::RunSync(Client().GetVocabList());
    ASSERT_EQ(list.words.size(), 5u);
    TapAndSettle(Nth("WordRow", 3));
    EXPECT_EQ(app->ActiveScreenName(), "Review");
    EXPECT_EQ(app->SelectedTab(), Tab::Words);
    const std::string third = CardWord();
    EXPECT_EQ(Progress(), "واژه ۳ از ۵");
    EXPECT_EQ(Buttons(), (std::vector<std::string>{"قبلی", "بعدی", "بازگشت به فهرست"}));

    // A swipe to the left moves on, to the right back.
    Swipe(-200);
    EXPECT_EQ(Progress(), "واژه ۴ از ۵");
    Swipe(200);
    EXPECT_EQ(CardWord(), third);
    Tap(host.Ui().FindText("بعدی"));
    Tap(host.Ui().FindText("بعدی"));
    EXPECT_EQ(Progress(), "واژه ۵ از ۵");
    EXPECT_EQ(CardWord(), list.words[4].word);
    EXPECT_EQ(Buttons(), (std::vector<std::string>{"قبلی", "پایان", "بازگشت به فهرست"}));
    // Past the last card nothing moves.
    Swipe(-200);
    EXPECT_EQ(Progress(), "واژه ۵ از ۵");
    TapAndSettle(host.Ui().FindText("پایان"));
    EXPECT_EQ(app->ActiveScreenName(), "Words");

    // The word without a meaning shows a dash in its card.
    int dashes = 0;
    for (int i = 0; i < 5; ++i) {
        if (list.words[std::size_t(i)].word != "zibberish") continue;
        ++dashes;
        TapAndSettle(Nth("WordRow", i + 1));
        EXPECT_EQ(CardWord(), "zibberish");
        EXPECT_EQ(CardMeaning(), "—");
    }
    EXPECT_EQ(dashes, 1);
}

TEST_F(VocabularyTest, AReviewOfGradesTheServerSchedulesAndAFailingGradeEndsWithTheRightCount) {
    NewLearner();
    AddWords({"cup", "bridge", "quiet"});
    LaunchHome();
    app->OpenReview();
    Settle();
    EXPECT_EQ(Progress(), "کارت ۱ از ۳");
    EXPECT_EQ(CardMeaning(), "");
    // Swipes do nothing during a review.
    Swipe(-200);
    EXPECT_EQ(Progress(), "کارت ۱ از ۳");

    const VocabDue before = engine::RunSync(Client().GetDueVocab(10));
    auto grade = [&](const char* button) {
        Tap(host.Ui().FindText("نمایش معنی"));
        EXPECT_FALSE(CardMeaning().empty());
        EXPECT_EQ(Buttons(), (std::vector<std::string>{"فراموش کردم", "سخت بود", "خوب بود", "آسان بود"}));
        TapAndSettle(host.Ui().FindText(button));
    };
    grade("فراموش کردم");
    EXPECT_EQ(Progress(), "کارت ۲ از ۳");
    grade("آسان بود");
    // The third grade cannot reach the server.
    const std::string good = app->Api()->BaseUrl;
    app->Api()->BaseUrl = "http://127.0.0.1:" + std::to_string(ServerProcess::FreePort());
    engine::LogCapture log;
    grade("خوب بود");
    app->Api()->BaseUrl = good;
    EXPECT_TRUE(log.Contains("review: POST /vocab/review failed (0)"));
    EXPECT_EQ(CardWord(), "آفرین!");
    EXPECT_EQ(CardMeaning(), "۲ واژه مرور شد.");
    EXPECT_EQ(Progress(), "");
    EXPECT_EQ(Buttons(), (std::vector<std::string>{Strings::T("common.back")}));

    // The server moved the two graded cards: "easy" far ahead, "forgot" kept close; the third untouched.
    const VocabList after = engine::RunSync(Client().GetVocabList());
    auto word = [&](int id) {
        for (const VocabWord& w : after.words)
            if (w.id == id) return w;
        return VocabWord{};
    };
    EXPECT_FALSE(word(before.cards[1].id).due);
    EXPECT_NE(word(before.cards[1].id).status, "new");
    EXPECT_EQ(word(before.cards[2].id).status, "new");
    EXPECT_TRUE(word(before.cards[2].id).due);
}

TEST_F(VocabularyTest, NoDueCardsAndAFailingLoadEndAtOnceWithTheBackButton) {
    NewLearner();
    LaunchHome();
    app->OpenReview();
    Settle();
    EXPECT_EQ(CardWord(), "فعلاً واژه‌ای برای مرور نیست");
    EXPECT_EQ(Buttons(), (std::vector<std::string>{Strings::T("common.back")}));
    EXPECT_FALSE(Find("Review/Card/PronounceRow")->activeSelf());

    app->Api()->BaseUrl = "http://127.0.0.1:" + std::to_string(ServerProcess::FreePort());
    app->OpenReview();
    Settle();
    EXPECT_EQ(CardWord(), "فعلاً واژه‌ای برای مرور نیست");
    // The reason under the empty state, as the app words a server that does not answer.
    const std::string prefix = "خطا: ";
    EXPECT_TRUE(Progress().starts_with(prefix) && Progress().size() > prefix.size()) << Progress();
    app->OpenWords();
    Settle();
    EXPECT_EQ(Info(), Progress());
    EXPECT_EQ(Find("Words/Start")->childCount(), 0);
}
