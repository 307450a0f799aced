// DomainLanguageModel: the recogniser's model of the conversation's own language, built from text we
// write or ship (the tutor's scenario scripts and questions, and a corpus of what learners answer,
// errors included), so that the words of a lesson and a learner's "I goed" are heard as said. It is a
// trigram model in ARPA text with absolute discounting and back-off, which the recogniser interpolates
// with its generic model; and the pronunciations of the words the generic dictionary lacks.
//
// Deterministic: the same text gives the same bytes.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace velunora::tools {

class DomainLanguageModel {
  public:
    using Sentence = std::vector<std::string>;

    // The sentences of a text file: a JSON file gives every English text in it (keys ending in "_fa",
    // ids and emotions left out, "{name}" placeholders filled), any other file one sentence per line
    // ('#' lines are comments). Words are lower case; punctuation splits sentences. Throws when the
    // file cannot be read.
    static std::vector<Sentence> SentencesOf(const std::filesystem::path& file);
    // The words of one text, lower case, with their apostrophes, split into sentences.
    static std::vector<Sentence> Split(const std::string& text);

    // A trigram model of the sentences in ARPA text.
    static std::string Arpa(const std::vector<Sentence>& sentences);

    // Dictionary lines ("word PH ON ES") for the words of the sentences that `dictionary` (a
    // PocketSphinx dictionary file) lacks, from the letter-to-sound rules of Flite's US English lexicon.
    static std::string MissingPronunciations(const std::vector<Sentence>& sentences,
                                             const std::filesystem::path& dictionary);
};

}  // namespace velunora::tools
