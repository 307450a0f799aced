// A learner's message as a list of words and the exact text between them, so that grammar rules can
// change, insert or drop single words while everything else comes back byte for byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velunora::server {

class WordList {
  public:
    // Words are runs of ASCII letters and digits with inner apostrophes (' or U+2019), hyphens, and a
    // colon or point between digits ("don't", "x-ray", "5:30"). Everything else separates them.
    explicit WordList(std::string_view text);

    std::size_t Size() const { return words.size(); }
    // The word as written, and lower-cased with the typographic apostrophe made plain; "" out of range.
    const std::string& Text(std::size_t i) const;
    const std::string& Lower(std::size_t i) const;
    // The text between word i-1 (or the start) and word i.
    const std::string& Before(std::size_t i) const;

    // The text between word i and word i+1 (or the end).
    const std::string& After(std::size_t i) const;

    // Word i begins a sentence: it is the first word or . ! ? stands before it.
    bool StartsSentence(std::size_t i) const;
    // Word i begins a clause: a sentence start, punctuation before it, or a linking word just before it.
    bool StartsClause(std::size_t i) const;
    // Nothing but blanks stands between word i-1 and word i.
    bool Adjacent(std::size_t i) const;
    // Word i is written with a capital letter while it does not start a sentence ("Tehran", "Ali").
    bool IsCapitalisedInside(std::size_t i) const;
    // The message holds at least one capital letter (speech recognisers write none).
    bool HasCapitals() const;

    // Replaces word i, keeping its capitalisation (Goed → Went, GOED → WENT); "i" always becomes "I".
    void Replace(std::size_t i, std::string_view lowerWord);
    // Puts a word before word i (or at the end when i == Size()), carrying a sentence capital over.
    void Insert(std::size_t i, std::string_view lowerWord);
    // Puts a word right after word i, before whatever punctuation follows it ("years." → "years old.").
    void InsertAfter(std::size_t i, std::string_view lowerWord);
    // Drops word i and the separator before it; a removed sentence capital passes to the next word.
    void Remove(std::size_t i);
    // Collapses runs of blanks between words into one.
    void CollapseBlanks();

    std::string Render() const;

  private:
    struct Word {
        std::string text, lower, before;
    };
    std::vector<Word> words;
    std::string tail;
    static const std::string empty;
};

}  // namespace velunora::server
