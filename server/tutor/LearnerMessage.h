// What the tutor reads from one learner message: the kind of thing said (a greeting, a question, a
// yes, a very short answer, news, a problem), names and places mentioned, and a phrase of the
// learner's own to build a follow-up question from ("I love playing football" → "playing football").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velunora::server {

// A question the learner asked the tutor about itself.
enum class QuestionToTutor : int {
    None,
    HowAreYou,
    WhoAreYou,
    WhereFrom,
    HowOld,
    AreYouReal,
    Help,
    AboutYou,
    Other
};

enum class Mood : int { None, Good, Bad };

// A question about English the tutor can answer itself.
enum class LanguageQuestion : int { None, Meaning, MakeOrDo, SinceOrFor, HowWasMyEnglish };

// A statement of the learner's that a follow-up question can be built from.
struct FollowUpHook {
    std::string pattern;  // "like", "like_to", "dislike", "went", "want", "going_to", "have", "job",
                          // "student", "work_at", "live", "favourite", "can", "play", "study", "watched"
    std::string verb;     // "love" in "I love dogs"
    std::string thing;    // the learner's phrase with my/me/I turned into your/you: "your dog"
    std::string extra;    // "as"/"at"/"in" for work_at, the kind for favourite ("colour")
};

class LearnerMessage {
  public:
    explicit LearnerMessage(std::string_view text);

    const std::string& Text() const { return text; }
    const std::vector<std::string>& Words() const { return words; }  // lower case
    std::size_t WordCount() const { return words.size(); }

    // The keyword (a word or phrase, lower case) that occurs earliest in the message; a keyword also
    // matches its plural ("latte" in "two lattes").
    std::optional<std::string> FirstKeyword(const std::vector<std::string>& keywords) const;
    bool Has(std::string_view phrase) const;

    bool IsQuestion() const;
    bool IsYes() const;
    bool IsNo() const;
    bool IsGreeting() const;
    bool IsThanks() const;
    bool IsGoodbye() const;
    bool IsDontKnow() const;
    bool AsksToRepeat() const;
    // One or two words that are not a yes, no, greeting or thanks.
    bool IsShort() const;
    // Written in another script only (Persian typed instead of English).
    bool IsNotEnglish() const;
    Mood Feeling() const;
    bool HasGoodNews() const;
    bool HasProblem() const;
    QuestionToTutor AsksTutor() const;

    // The social side of a message, which every kind of conversation answers the same way.
    // The question names something this message already told (a content word of four letters or more).
    bool SharesContentWordWith(std::string_view question) const;
    bool IsRude() const;          // "you are stupid", "shut up"
    bool IsNonsense() const;      // "asdf qwer": no word of English or of Persian in Latin letters
    bool WantsToStop() const;     // "let's stop", "I'm tired now", "enough for today"
    bool IsRefusal() const;       // "I don't want to talk about it", "next question"
    bool IsWorried() const;       // "I'm nervous about my exam", "I'm worried"
    bool HasSadNews() const;      // a death, a lost job, a missed flight
    bool SaysUnanswered() const;  // "you didn't answer my question"
    // "can you book a table for me?": a favour outside the lesson that the tutor cannot do.
    bool AsksFavour() const;
    LanguageQuestion AsksAboutEnglish() const;
    // The word or short phrase asked about in "what does X mean?", "what is X?", "meaning of X"; "".
    std::string AskedWord() const;
    // Persian written in Latin letters ("merci", "khodahafez") put into English ("thank you",
    // "goodbye"), word by word; "" when the message holds none.
    std::string FinglishInEnglish() const;

    // "my name is Sara", "I'm Sara", "call me Sara" → "Sara"; "" when no name was given.
    const std::string& LearnerName() const { return name; }
    // "I'm from Shiraz", "I live in New York" → "Shiraz", "New York"; "".
    const std::string& Hometown() const { return hometown; }
    const std::optional<FollowUpHook>& Hook() const { return hook; }

  private:
    std::string text;
    std::vector<std::string> words;
    std::vector<std::string> written;  // the words as written, for names
    std::vector<bool> clauseEnd;       // punctuation or the end follows word i
    std::string name, hometown;
    std::optional<FollowUpHook> hook;

    std::optional<std::size_t> Find(std::string_view phrase, std::size_t from = 0) const;
    bool StartsWith(std::string_view phrase) const;
    std::string Capture(std::size_t from, bool keepArticle) const;
    void ReadName();
    void ReadHometown();
    void ReadHook();
};

}  // namespace velunora::server
