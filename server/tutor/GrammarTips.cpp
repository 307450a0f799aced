/*
 * Assembles short Persian explanations of English grammar rules around the words of a particular
 * mistake. The functions are independent and keep no state; they pass fixed text and the caller's
 * words to Join, which returns one new string. Words are inserted exactly as given, so the caller
 * has to supply the right form, usually with a corrected phrase to close the tip. The parameters
 * share one type, which means the compiler can't notice two arguments in the wrong order.
 */
#include "server/tutor/GrammarTips.h"

#include <initializer_list>

namespace velunora::server::tips {
namespace {

// Adds no separators, so the spaces around an inserted word must be in the fixed pieces. The parts
// are views, but their text is copied into the result, which may outlive the arguments.
std::string Join(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (const std::string_view part : parts)
        out += part;
    return out;
}

}  // namespace

std::string ThirdPersonS(Words subject, Words example) {
    return Join({"بعد از ", subject, " فعل زمان حال s می‌گیرد: ", example});
}
std::string HasNotHave(Words subject, Words example) {
    return Join({"با ", subject, " به جای have از has استفاده می‌کنیم: ", example});
}
// The wrong helper comes before the right one, as in "he", "don't", "doesn't", because the
// sentence says "instead of X we use Y".
std::string DoesNotDo(Words subject, Words wrongHelper, Words rightHelper, Words example) {
    return Join({"با ", subject, " به جای ", wrongHelper, " از ", rightHelper,
                 " استفاده می‌کنیم: ", example});
}
std::string NoThirdPersonS(Words subject, Words example) {
    return Join({"بعد از ", subject, " فعل s نمی‌گیرد: ", example});
}
std::string HaveNotHas(Words subject, Words example) {
    return Join({"با ", subject, " از have استفاده می‌کنیم، نه has: ", example});
}
// The second argument is the correct form, for example "are" for the subject "they".
std::string BeForm(Words subject, Words be, Words example) {
    return Join({"با ", subject, " از ", be, " استفاده می‌کنیم: ", example});
}
// Takes base, correct past and the learner's form, such as "go", "went", "goed". The three forms
// already show the correction, so there is no example.
std::string IrregularPast(Words base, Words past, Words wrong) {
    return Join(
        {base, " فعل بی‌قاعده است؛ گذشته‌اش ", past, " است، نه ", wrong, "."});
}
std::string Participle(Words example) {
    return Join({"بعد از have و has شکل سوم فعل می‌آید: ", example});
}
// The helper is filled in, which lets one rule serve "did", "can" and "to" alike.
std::string BaseAfter(Words helper, Words example) {
    return Join({"بعد از ", helper, " فعل به شکل ساده می‌آید: ", example});
}
std::string NoBeBeforeVerb(Words verb, Words example) {
    return Join({verb, " خودش فعل است و am/is/are لازم ندارد: ", example});
}
// The text names both don't and doesn't, so it fits any subject and the example shows which one
// applies.
std::string NegativeWithDo(Words verb, Words example) {
    return Join(
        {"برای منفی کردن ", verb, " از don't یا doesn't استفاده می‌کنیم: ", example});
}
std::string QuestionWithDo(Words verb, Words example) {
    return Join({"برای سؤال با ", verb, " از do یا does استفاده می‌کنیم: ", example});
}
std::string AgeWithBe(Words example) {
    return Join(
        {"در انگلیسی سن را با am/is/are می‌گوییم، نه با have: ", example});
}
std::string MissingArticle(Words noun, Words example) {
    return Join({"قبل از اسم مفرد مثل ", noun, " به a یا an نیاز داریم: ", example});
}
// The rule speaks of sound and not spelling, so it also holds for "an hour", just as the next one
// holds for "a university".
std::string AnBeforeVowel(Words example) {
    return Join(
        {"قبل از کلمه‌ای که با صدای صدادار شروع می‌شود an "
         "می‌آید: ",
         example});
}
std::string ABeforeConsonant(Words example) {
    return Join(
        {"قبل از کلمه‌ای که با صدای بی‌صدا شروع می‌شود a "
         "می‌آید: ",
         example});
}
std::string PluralAfter(Words quantity, Words example) {
    return Join({"بعد از ", quantity, " اسم جمع می‌آید: ", example});
}
std::string OnDay(Words example) {
    return Join(
        {"برای روز‌های هفته و روز‌های خاص از on استفاده می‌کنیم: ",
         example});
}
// Covers morning, afternoon and evening only. Night takes "at" and has a tip of its own.
std::string InPartOfDay(Words example) {
    return Join({"برای صبح، بعدازظهر و عصر می‌گوییم in the: ", example});
}
std::string AtNight() {
    return Join({"برای شب می‌گوییم at night."});
}
std::string AtClock(Words example) {
    return Join({"برای ساعت از at استفاده می‌کنیم: ", example});
}
std::string InMonthSeasonYear(Words example) {
    return Join({"برای ماه، فصل و سال از in استفاده می‌کنیم: ", example});
}
std::string HomeWithoutTo(Words example) {
    return Join(
        {"بعد از فعل‌هایی مثل go و come، قبل از home حرف to نمی‌آید: ",
         example});
}
std::string AtHome() {
    return Join({"برای «در خانه» می‌گوییم at home."});
}
// States both halves of the rule, "in" for a city or country and "at" for a place, and leaves it
// to the example to show the one that was needed.
std::string ArriveInAt(Words example) {
    return Join({"بعد از arrive برای شهر و کشور in و برای مکان at می‌آید: ",
                 example});
}
std::string ListenTo(Words example) {
    return Join(
        {"بعد از listen و قبل از چیزی که می‌شنویم to لازم است: ", example});
}
std::string ExplainTo(Words example) {
    return Join({"بعد از explain و قبل از شخص to می‌آید: ", example});
}
std::string TellNotSay(Words example) {
    return Join(
        {"وقتی شنونده را نام می‌بریم از tell استفاده می‌کنیم، نه "
         "say: ",
         example});
}
std::string DiscussNoAbout(Words example) {
    return Join({"بعد از discuss حرف اضافه‌ی about نمی‌آید: ", example});
}
// Expects the comparative itself, "better" and not "good", since the sentence says that this word
// is already comparative.
std::string DoubleComparative(Words word) {
    return Join({word, " خودش صفت برتر است و more لازم ندارد."});
}
std::string DoubleSuperlative(Words word) {
    return Join({word, " خودش صفت عالی است و most لازم ندارد."});
}
std::string ReallyNotVery(Words example) {
    return Join({"قبل از فعل از really استفاده می‌کنیم، نه very: ", example});
}
// Here the right pronoun comes before the wrong one, the reverse of the helpers in DoesNotDo:
// "mother", "she", "he".
std::string GenderPronoun(Words noun, Words right, Words wrong) {
    return Join({"برای ", noun, " از ", right, " استفاده می‌کنیم، نه ", wrong, "."});
}
std::string ExtraPronoun(Words example) {
    return Join(
        {"وقتی فاعل را گفته‌ایم، دیگر ضمیر لازم نیست: ", example});
}
std::string ToBeforeVerb(Words verb, Words example) {
    return Join({"بعد از ", verb, " فعل دوم با to می‌آید: ", example});
}
std::string NoToAfterModal(Words modal, Words example) {
    return Join({"بعد از ", modal, " حرف to نمی‌آید: ", example});
}
std::string BeGoingTo(Words example) {
    return Join({"برای برنامه‌ی آینده می‌گوییم am/is/are going to: ", example});
}
// For a present verb beside a past time word. A present perfect beside a finished time is
// explained by PastWithFinishedTime.
std::string PastWithMarker(Words marker, Words example) {
    return Join({"با ", marker,
                 " کار در گذشته انجام شده و فعل گذشته می‌آید: ", example});
}
std::string IrregularPlural(Words singular, Words plural) {
    return Join({"جمع ", singular, " بی‌قاعده است: ", plural});
}
// The endings are stored as "ed-" and "ing-" because a hyphen between Latin and Persian text
// follows the right-to-left direction, so in a Persian paragraph they show as "-ed" and "-ing".
std::string EdForFeelings(Words example) {
    return Join(
        {"برای احساس خودمان صفت ed- به کار می‌رود (ing- یعنی چیزی که "
         "آن "
         "احساس "
         "را "
         "می‌دهد): ",
         example});
}
std::string YearsOld(Words example) {
    return Join({"برای سن می‌گوییم years old: ", example});
}
// Contrasts the two words: "for" takes a length of time, "since" a starting point.
std::string ForDuration(Words example) {
    return Join(
        {"برای مدت زمان از for استفاده می‌کنیم؛ since برای زمان "
         "شروع "
         "است: ",
         example});
}
std::string MarriedTo(Words example) {
    return Join({"می‌گوییم married to (با کسی ازدواج کرده): ", example});
}
std::string AtTheWeekend() {
    return Join({"برای آخر هفته می‌گوییم at the weekend (یا on the weekend)."});
}
// Serves both since and for, as the reason is the same: the action began in the past and still
// goes on.
std::string PerfectForDuration(Words example) {
    return Join(
        {"برای کاری که در گذشته شروع شده و هنوز ادامه دارد، با since و for زمان حال کامل "
         "می‌آید: ",
         example});
}
std::string PastWithFinishedTime(Words marker, Words example) {
    return Join(
        {"با ", marker,
         " زمانش تمام شده، پس گذشته‌ی ساده می‌آید، نه حال کامل: ",
         example});
}
// The verb opens the sentence, which explains that it takes no object and so can't be passive, as
// with "happen".
std::string NoPassive(Words verb, Words example) {
    return Join(
        {verb,
         " مفعول نمی‌گیرد و مجهول نمی‌شود، پس am/is/was لازم ندارد: ",
         example});
}
// Names the do forms and the be forms together, so one tip fits "Where do you live?" as well as
// "Where are you?".
std::string QuestionOrder(Words example) {
    return Join(
        {"در سؤال، do/does/did (یا am/is/are) قبل از فاعل می‌آید: ", example});
}
std::string VeryMuchAtTheEnd(Words example) {
    return Join(
        {"very much بین فعل و مفعول نمی‌آید؛ جایش بعد از مفعول است: ",
         example});
}
std::string WantSomeoneTo(Words example) {
    return Join(
        {"بعد از want جمله‌ی that نمی‌آید؛ می‌گوییم want + شخص + to + "
         "فعل: ",
         example});
}
// Covers two mistakes with one reason: a plural ending, as in "luggages", and a/an before the
// noun.
std::string Uncountable(Words noun, Words example) {
    return Join(
        {noun,
         " در انگلیسی غیرقابل‌شمارش است؛ جمع بسته نمی‌شود و a/an "
         "نمی‌گیرد: ",
         example});
}
// The general form for a word with a fixed preposition. Pass the correct preposition, for example
// "good" and "at".
std::string PrepositionAfter(Words word, Words preposition, Words example) {
    return Join({"بعد از ", word, " حرف اضافه‌ی ", preposition, " می‌آید: ", example});
}
std::string InterestedIn(Words example) {
    return Join(
        {"بعد از interested حرف اضافه‌ی in می‌آید و فعل بعدش ing- "
         "می‌گیرد: ",
         example});
}
// Explains the contrast between "by car" and "in my car": "by" works only without "my" or "the".
std::string InOwnVehicle(Words example) {
    return Join(
        {"by فقط بدون my و the می‌آید (by car)؛ با ماشین خودمان می‌گوییم in my "
         "car: ",
         example});
}
std::string BeBeforeAdjective(Words adjective, Words example) {
    return Join({"قبل از صفتی مثل ", adjective, " فعل am/is/are لازم است: ", example});
}
std::string SubjectIt(Words example) {
    return Join(
        {"جمله‌ی انگلیسی همیشه فاعل دارد؛ برای چیزی که گفته‌ایم it می‌آید: ",
         example});
}
std::string CapitalI() {
    return Join({"ضمیر I (من) همیشه با حرف بزرگ نوشته می‌شود."});
}

}  // namespace velunora::server::tips
