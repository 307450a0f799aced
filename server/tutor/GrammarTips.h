// The Persian explanations of the corrector's fixes, each short and kind, ending with the corrected
// words as an example where one helps.
#pragma once

#include <string>
#include <string_view>

namespace velunora::server::tips {

using Words = std::string_view;

std::string ThirdPersonS(Words subject, Words example);  // he go → he goes
std::string HasNotHave(Words subject, Words example);    // she have → she has
std::string DoesNotDo(Words subject, Words wrongHelper, Words rightHelper, Words example);
std::string NoThirdPersonS(Words subject, Words example);    // they likes → they like
std::string HaveNotHas(Words subject, Words example);        // they has → they have
std::string BeForm(Words subject, Words be, Words example);  // they is → they are
std::string IrregularPast(Words base, Words past, Words wrong);
std::string Participle(Words example);                   // have eated → have eaten
std::string BaseAfter(Words helper, Words example);      // didn't went → didn't go
std::string NoBeBeforeVerb(Words verb, Words example);   // I am agree → I agree
std::string NegativeWithDo(Words verb, Words example);   // I am not agree → I don't agree
std::string QuestionWithDo(Words verb, Words example);   // are you agree → do you agree
std::string AgeWithBe(Words example);                    // I have 20 years old → I am 20 years old
std::string MissingArticle(Words noun, Words example);   // I am student → I am a student
std::string AnBeforeVowel(Words example);                // a apple → an apple
std::string ABeforeConsonant(Words example);             // an car → a car
std::string PluralAfter(Words quantity, Words example);  // two book → two books
std::string OnDay(Words example);                        // in Monday → on Monday
std::string InPartOfDay(Words example);                  // at the morning → in the morning
std::string AtNight();                                   // in night → at night
std::string AtClock(Words example);                      // in 5 o'clock → at 5 o'clock
std::string InMonthSeasonYear(Words example);            // on May → in May
std::string HomeWithoutTo(Words example);                // go to home → go home
std::string AtHome();                                    // in home → at home
std::string ArriveInAt(Words example);                   // arrive to Tehran → arrive in Tehran
std::string ListenTo(Words example);                     // listen music → listen to music
std::string ExplainTo(Words example);                    // explain me → explain to me
std::string TellNotSay(Words example);                   // say me → tell me
std::string DiscussNoAbout(Words example);               // discuss about it → discuss it
std::string DoubleComparative(Words word);               // more better → better
std::string DoubleSuperlative(Words word);               // most best → best
std::string ReallyNotVery(Words example);                // I very like → I really like
std::string GenderPronoun(Words noun, Words right, Words wrong);
std::string ExtraPronoun(Words example);                        // my brother he works → my brother works
std::string ToBeforeVerb(Words verb, Words example);            // I want go → I want to go
std::string NoToAfterModal(Words modal, Words example);         // can to swim → can swim
std::string BeGoingTo(Words example);                           // I will going to → I am going to
std::string PastWithMarker(Words marker, Words example);        // yesterday I go → yesterday I went
std::string IrregularPlural(Words singular, Words plural);      // childs → children
std::string EdForFeelings(Words example);                       // I am boring → I am bored
std::string YearsOld(Words example);                            // I am 25 years → I am 25 years old
std::string ForDuration(Words example);                         // since 5 years → for 5 years
std::string MarriedTo(Words example);                           // married with him → married to him
std::string AtTheWeekend();                                     // in the weekend → at the weekend
std::string PerfectForDuration(Words example);                  // I am living here since 2015
std::string PastWithFinishedTime(Words marker, Words example);  // I have seen him yesterday
std::string NoPassive(Words verb, Words example);               // the accident was happened
std::string QuestionOrder(Words example);                       // Where you live? → Where do you live?
std::string VeryMuchAtTheEnd(Words example);                    // I like very much pizza
std::string WantSomeoneTo(Words example);                       // I want that you help me
std::string Uncountable(Words noun, Words example);             // luggages, a saffron
std::string PrepositionAfter(Words word, Words preposition, Words example);  // good in → good at
std::string InterestedIn(Words example);  // interested to learn → interested in learning
std::string InOwnVehicle(Words example);  // by my car → in my car
std::string BeBeforeAdjective(Words adjective, Words example);  // I afraid → I am afraid
std::string SubjectIt(Words example);                           // Is big. → It is big.
std::string CapitalI();

}  // namespace velunora::server::tips
