// The word list the grammar rules edit: splitting, and changes that leave everything else in place.
#include "server/tutor/WordList.h"

#include <gtest/gtest.h>

namespace velunora::server {
namespace {

// Punctuation and blanks belong to no word but are kept, so the eight words render back to the
// same text, including the outer blanks. An inner apostrophe, colon or hyphen does not split a
// word. Lower also turns the curly apostrophe into a straight one, so rules need only one
// spelling.
TEST(WordList, SplitsWordsAndRendersTheTextBack) {
    const char* text = "  Hi, I don\u2019t know! It's 5:30, x-ray... «ok»  ";
    const WordList w(text);
    ASSERT_EQ(w.Size(), 8u);
    EXPECT_EQ(w.Text(2), "don\u2019t");
    EXPECT_EQ(w.Lower(2), "don't");
    EXPECT_EQ(w.Text(5), "5:30");
    EXPECT_EQ(w.Text(6), "x-ray");
    EXPECT_EQ(w.Render(), text);
    EXPECT_TRUE(w.StartsSentence(4));  // "It's" after "!"
    EXPECT_FALSE(w.StartsSentence(2));
    EXPECT_FALSE(w.StartsClause(5));  // "5:30" follows "It's " directly
    EXPECT_TRUE(w.StartsClause(6));   // after the comma
}

// A replacement takes on the capitals of the word it replaces: "Goed" becomes "Went", and "REALLY"
// stays in capitals although "really" was given.
TEST(WordList, EditsKeepCapitalsAndSpacing) {
    WordList w("Goed home. i goed, REALLY");
    w.Replace(0, "went");
    w.Replace(3, "went");
    w.Replace(4, "really");
    EXPECT_EQ(w.Render(), "Went home. i went, REALLY");
    // The pronoun is the exception: a lower-case "i" is written as "I" even in place of another
    // "i".
    w.Replace(2, "i");
    EXPECT_EQ(w.Render(), "Went home. I went, REALLY");

    WordList insert("I am student.");
    insert.Insert(2, "a");
    EXPECT_EQ(insert.Render(), "I am a student.");
    WordList atStart("Student here.");
    // The sentence capital moves to the new first word, and "Student" drops to lower case.
    atStart.Insert(0, "a");
    EXPECT_EQ(atStart.Render(), "A student here.");

    WordList remove("More better. my mother, she is here");
    remove.Remove(0);
    EXPECT_EQ(remove.Render(), "Better. my mother, she is here");
    // Positions shift after a removal, so 3 is now "she". The comma before it goes too.
    remove.Remove(3);
    EXPECT_EQ(remove.Render(), "Better. my mother is here");

    WordList after("I am 25 years, and you?");
    // The new word goes before the comma that follows "years", not after it.
    after.InsertAfter(3, "old");
    EXPECT_EQ(after.Render(), "I am 25 years old, and you?");
    WordList last("I am 25 years.");
    last.InsertAfter(3, "old");
    EXPECT_EQ(last.Render(), "I am 25 years old.");

    WordList blanks("a  b   c");
    blanks.CollapseBlanks();
    EXPECT_EQ(blanks.Render(), "a b c");
}

}  // namespace
}  // namespace velunora::server
