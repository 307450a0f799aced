// Word knowledge the grammar rules and the tutor share: common verbs with their forms, countable nouns
// with their plurals, gendered person nouns, and the small closed classes (pronouns, numbers, days).
// Every query takes a lower-case word; unknown words are simply not in a class.
#pragma once

#include <string>
#include <string_view>

namespace velunora::server::lexicon {

struct VerbForms {
    std::string base, third, past, participle;
    bool irregular;
    // The past form is never also a base form, noun or adjective ("went", "ate"; not "saw", "left",
    // "found"), so "to" + this form is an error.
    bool pastOnlyVerb;
};

// The verb whose base form is word; nullptr when it is not a listed verb.
const VerbForms* VerbByBase(std::string_view word);
// The verb whose -s form is word ("goes" → go).
const VerbForms* VerbByThird(std::string_view word);
// The verb whose simple past is word ("went" → go, "worked" → work).
const VerbForms* VerbByPast(std::string_view word);

// The verb whose past participle is word ("eaten" → eat, "worked" → work).
const VerbForms* VerbByParticiple(std::string_view word);
// A regularised past of an irregular verb ("goed", "buyed", "catched"); nullptr otherwise.
const VerbForms* VerbByWrongPast(std::string_view word);

// Singular countable nouns, in three lists for the three places an article or plural goes missing.
bool IsRoleNoun(std::string_view word);       // a job or role: "I am (a) student"
bool IsThingNoun(std::string_view word);      // something one has or needs: "I have (a) car"
bool IsPlaceNoun(std::string_view word);      // "there is (a) park"
bool IsCountableNoun(std::string_view word);  // "two book(s)", "many friend(s)"
std::string Plural(std::string_view singularNoun);
// "an" for words that start with a vowel sound ("an hour", "an umbrella"), "a" otherwise ("a university").
std::string_view Article(std::string_view word);
bool StartsWithVowelSound(std::string_view word);

enum class Gender : int { None, Female, Male };
// The gender a person noun carries ("mother" → Female, "uncle" → Male, "teacher" → None).
Gender PersonGender(std::string_view word);
// A noun naming a single person ("teacher", "friend", "mother"), used as a singular subject.
bool IsPersonNoun(std::string_view word);

// The gender of a common Persian or English first name ("sara" → Female, "reza" → Male); None for others.
Gender NameGender(std::string_view word);
// The -ing form of a verb's base ("learn" → "learning", "make" → "making", "swim" → "swimming").
std::string IngForm(std::string_view base);

// Countries, Iranian cities and the big cities of the world, in lower case: capitalised words that are
// not somebody's name.
bool IsKnownPlace(std::string_view word);
bool IsAdjective(std::string_view word);  // common adjectives that sit between article and noun
bool IsFrequencyAdverb(std::string_view word);
bool IsDay(std::string_view word);         // monday … sunday, with plural
bool IsMonth(std::string_view word);       // january … december
bool IsSeason(std::string_view word);      // spring, summer, autumn, fall, winter
bool IsModal(std::string_view word);       // can, could, will, would, should, must, may, might, shall
bool IsPossessive(std::string_view word);  // my, your, his, her, its, our, their
// two … ninety-nine, hundred, thousand, and digit strings of 2 or more; not "one" or "1".
bool IsPluralNumber(std::string_view word);
bool IsNumberWord(std::string_view word);  // any number in words or digits

}  // namespace velunora::server::lexicon
