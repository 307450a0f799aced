// The built-in English→Persian word list behind POST /vocab/lookup. A word is found in the form it is
// given or, through simple suffix rules, as its dictionary form (books→book, stopped→stop, making→make,
// easier→easy, nicely→nice). Irregular forms (went, children) are entries of their own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velunora::server {

class Glossary {
  public:
    // Reads "word<TAB>meaning" lines; blank lines and lines starting with '#' are skipped. Throws
    // std::runtime_error naming the line when a line has no tab, an empty side, or repeats a word.
    explicit Glossary(std::string_view tsv);

    // The list authored in server/data/glossary.tsv, built into the binary. Thread-safe.
    static const Glossary& Builtin();

    // The Persian meaning of word (any case, surrounding punctuation ignored); "" when unknown.
    std::string Lookup(std::string_view word) const;
    // The headword that word was found under ("studies" → "study"); "" when unknown.
    std::string Lemma(std::string_view word) const;
    // The English headword whose meanings include the Persian word or phrase (half-spaces, blanks and
    // Arabic letter forms ignored); the shortest such headword, "" when none.
    std::string English(std::string_view persian) const;
    // Persian text made comparable: no half-spaces, blanks or punctuation; Arabic ي and ك as Persian.
    static std::string PersianKey(std::string_view persian);
    bool Contains(std::string_view headword) const { return meanings.contains(std::string(headword)); }
    std::size_t Size() const { return meanings.size(); }

  private:
    std::unordered_map<std::string, std::string> meanings;
    std::unordered_map<std::string, std::string> english;  // PersianKey of one meaning → headword
};

}  // namespace velunora::server
