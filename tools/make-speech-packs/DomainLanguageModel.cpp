/*
 * Turns the app's texts into a trigram language model in ARPA format and finds pronunciations for
 * words that a dictionary lacks. SentencesOf pulls the English texts out of a JSON or plain text
 * file and passes them through Split, which yields lists of lower-case words. Arpa counts those
 * lists, discounts the counts and writes the probabilities with their backoff weights.
 * MissingPronunciations takes the same lists and asks Flite for the sounds.
 */
#include "tools/make-speech-packs/DomainLanguageModel.h"

#include <flite.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

// Declared by hand because flite.h does not declare it; the program must be linked with Flite's
// CMU lexicon.
extern "C" cst_lexicon* cmu_lex_init(void);

namespace velunora::tools {
namespace {

using Sentence = DomainLanguageModel::Sentence;
constexpr double Discount = 0.5;  // absolute discount of every seen n-gram

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Skipping a key drops everything below it. Array items inherit the key of their array, so the
// strings of a list named title_fa are left out too.
void CollectTexts(const nlohmann::json& value, const std::string& key, std::vector<std::string>& out) {
    if (key == "id" || key == "emotion" || key == "min_level" ||
        (key.size() > 3 && key.compare(key.size() - 3, 3, "_fa") == 0))
        return;
    if (value.is_string()) {
        out.push_back(value.get<std::string>());
    } else if (value.is_array()) {
        for (const auto& item : value)
            CollectTexts(item, key, out);
    } else if (value.is_object()) {
        for (const auto& [name, item] : value.items())
            CollectTexts(item, name, out);
    }
}

std::string Fill(std::string text) {
    for (auto [from, to] : {std::pair{"{name}", "Vela"}, std::pair{"{Word}", "Tehran"}}) {
        // Ends because neither replacement contains a placeholder itself.
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from))
            text.replace(at, std::string_view(from).size(), to);
    }
    return text;
}

std::string Format(double log10) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.4f", log10);
    return buffer;
}

}  // namespace

std::vector<Sentence> DomainLanguageModel::Split(const std::string& text) {
    // Starts with one empty sentence, so that back() is valid from the first word on.
    std::vector<Sentence> sentences(1);
    std::string word;
    auto endWord = [&] {
        // An apostrophe only counts inside a word ("don't"), never as a quote around it.
        while (!word.empty() && word.back() == '\'')
            word.pop_back();
        if (!word.empty()) sentences.back().push_back(word);
        word.clear();
    };
    for (unsigned char c : text) {
        if (std::isalpha(c) || (c == '\'' && !word.empty())) {
            word += static_cast<char>(std::tolower(c));
        } else {
            // Any other character ends the word, so well-known becomes two words and digits
            // vanish. A comma does not end the sentence. Repeated marks open no empty sentences:
            // "Wait... what?" gives two sentences of one word.
            endWord();
            if ((c == '.' || c == '?' || c == '!' || c == ';' || c == ':' || c == '\n') &&
                !sentences.back().empty())
                sentences.emplace_back();
        }
    }
    endWord();
    if (sentences.back().empty()) sentences.pop_back();
    return sentences;
}

std::vector<Sentence> DomainLanguageModel::SentencesOf(const std::filesystem::path& file) {
    const std::string text = ReadAll(file);
    std::vector<std::string> pieces;
    if (file.extension() == ".json") {
        // Parses without exceptions; a broken file comes back as discarded and is reported with
        // its name.
        auto json = nlohmann::json::parse(text, nullptr, false);
        if (json.is_discarded()) throw std::runtime_error(file.string() + " is not JSON");
        CollectTexts(json, "", pieces);
    } else {
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line[0] != '#') pieces.push_back(line);
    }
    std::vector<Sentence> sentences;
    // One byte outside ASCII drops the whole piece, even if it is just a curly quote.
    for (const auto& piece : pieces) {
        // Only English: a text with letters outside ASCII is Persian (or mixed) and left out.
        if (std::any_of(piece.begin(), piece.end(), [](unsigned char c) { return c >= 0x80; })) continue;
        for (auto& sentence : Split(Fill(piece)))
            sentences.push_back(std::move(sentence));
    }
    return sentences;
}

std::string DomainLanguageModel::Arpa(const std::vector<Sentence>& sentences) {
    // counts[n][history + word], histories as the n-1 words before, all joined by spaces.
    std::map<std::vector<std::string>, long> counts[3];
    for (const auto& sentence : sentences) {
        std::vector<std::string> words{"<s>"};
        words.insert(words.end(), sentence.begin(), sentence.end());
        words.push_back("</s>");
        // Counts the grams of one to three words that end at word i; n stops at i so that none
        // reaches before the start marker. A sentence of three words becomes five with its markers
        // and gives 5 unigrams, 4 bigrams and 3 trigrams.
        for (std::size_t i = 0; i < words.size(); ++i)
            for (std::size_t n = 0; n < 3 && n <= i; ++n)
                ++counts[n][std::vector<std::string>(words.begin() + static_cast<long>(i - n),
                                                     words.begin() + static_cast<long>(i + 1))];
    }
    // The start marker is a history but is not itself predicted, so it must not take a share of
    // the unigram total. It is written by hand further down.
    counts[0].erase({"<s>"});

    // Pass 1: unigrams as counted; words the conversation never uses come from the generic model.
    long total = 0;
    for (const auto& [gram, count] : counts[0])
        total += count;
    std::map<std::vector<std::string>, double> prob[3];
    for (const auto& [gram, count] : counts[0])
        prob[0][gram] = static_cast<double>(count) / static_cast<double>(total);

    // Pass 2: higher orders, P(w|h) = (c(h,w) - D) / c(h); what the discount frees backs off.
    std::map<std::vector<std::string>, long> historyCount[3];
    std::map<std::vector<std::string>, double> backoff[2];
    // If a history occurs 4 times, followed 3 times by one word and once by another, they get 2.5
    // / 4 = 0.625 and 0.5 / 4 = 0.125. The remaining 0.25 is left for words not seen after it.
    for (int n = 1; n < 3; ++n) {
        for (const auto& [gram, count] : counts[n])
            historyCount[n][std::vector<std::string>(gram.begin(), gram.end() - 1)] += count;
        for (const auto& [gram, count] : counts[n])
            prob[n][gram] =
                (count - Discount) /
                static_cast<double>(historyCount[n][std::vector<std::string>(gram.begin(), gram.end() - 1)]);
    }
    // Lower-order probability of a gram, backing off as far as needed.
    std::function<double(const std::vector<std::string>&)> lower = [&](const std::vector<std::string>& gram) {
        const auto n = gram.size() - 1;
        auto it = prob[n].find(gram);
        if (it != prob[n].end()) return it->second;
        // Nothing lies below unigrams, so an unknown word gets 0.
        if (n == 0) return 0.0;
        std::vector<std::string> history(gram.begin(), gram.end() - 1);
        auto weight = backoff[n - 1].find(history);
        const double alpha = weight == backoff[n - 1].end() ? 1.0 : weight->second;
        return alpha * lower(std::vector<std::string>(gram.begin() + 1, gram.end()));
    };
    // Bigrams go first, because lower() reads their weights if it has to back off from a bigram.
    for (int n = 1; n < 3; ++n) {
        std::map<std::vector<std::string>, std::pair<double, double>> mass;  // seen here, seen below
        for (const auto& [gram, p] : prob[n]) {
            auto& [here, below] = mass[std::vector<std::string>(gram.begin(), gram.end() - 1)];
            here += p;
            below += lower(std::vector<std::string>(gram.begin() + 1, gram.end()));
        }
        // Spreads the freed share over the words not seen after this history. With 0.75 used here
        // and 0.15 for the same words one order down, the weight is 0.25 / 0.85 = 0.294. The
        // discount keeps the numerator above zero, so its logarithm exists, and the floor avoids
        // dividing by zero when the seen words cover the whole lower order.
        for (const auto& [history, m] : mass)
            backoff[n - 1][history] = (1.0 - m.first) / std::max(1e-9, 1.0 - m.second);
    }

    std::ostringstream out;
    out << "\\data\\\n";
    // One more than the map holds, for the start marker erased above; the header has to match the
    // lines that follow.
    out << "ngram 1=" << counts[0].size() + 1 << "\n";
    for (int n = 1; n < 3; ++n)
        out << "ngram " << n + 1 << "=" << prob[n].size() << "\n";
    auto join = [](const std::vector<std::string>& gram) {
        std::string text;
        for (const auto& w : gram)
            text += (text.empty() ? "" : " ") + w;
        return text;
    };
    for (int n = 0; n < 3; ++n) {
        out << "\n\\" << n + 1 << "-grams:\n";
        if (n == 0) out << "-99.0000 <s> " << Format(std::log10(backoff[0][{"<s>"}])) << "\n";
        for (const auto& [gram, p] : prob[n]) {
            out << Format(std::log10(p)) << " " << join(gram);
            if (n < 2) {
                auto weight = backoff[n].find(gram);
                // Grams that are not the history of a longer one, such as those ending in the end
                // marker, have no weight to write.
                if (weight != backoff[n].end()) out << " " << Format(std::log10(weight->second));
            }
            out << "\n";
        }
    }
    out << "\n\\end\\\n";
    return out.str();
}

std::string DomainLanguageModel::MissingPronunciations(const std::vector<Sentence>& sentences,
                                                       const std::filesystem::path& dictionary) {
    std::set<std::string> known;
    {
        std::istringstream lines(ReadAll(dictionary));
        // The word is what stands before the first space; a line without one is taken whole.
        for (std::string line; std::getline(lines, line);)
            known.insert(line.substr(0, line.find(' ')));
    }
    // A set, so repeated words are looked up once and the result comes out sorted.
    std::set<std::string> missing;
    for (const auto& sentence : sentences)
        for (const auto& word : sentence)
            if (!known.count(word)) missing.insert(word);
    if (missing.empty()) return "";

    flite_init();
    // Static, so later calls in the same process reuse the lexicon.
    static cst_lexicon* lexicon = cmu_lex_init();
    std::string lines;
    for (const auto& word : missing) {
        cst_val* phones = lex_lookup(lexicon, word.c_str(), nullptr, nullptr);
        std::string line = word;
        for (const cst_val* p = phones; p; p = val_cdr(p)) {
            std::string phone = val_string(val_car(p));
            // The stress digit goes before the comparison below, as ax0 would not match ax. So ax0
            // becomes ax, then ah, then AH.
            phone.erase(
                std::remove_if(phone.begin(), phone.end(), [](unsigned char c) { return std::isdigit(c); }),
                phone.end());
            if (phone == "ax") phone = "ah";  // Flite's schwa is the dictionary's unstressed AH
            std::transform(phone.begin(), phone.end(), phone.begin(),
                           [](unsigned char c) { return std::toupper(c); });
            line += " " + phone;
        }
        // The list from lex_lookup belongs to the caller; the strings taken from it were copied
        // above.
        delete_val(phones);
        // A word for which Flite gave no phones is still bare here and is left out.
        if (line != word) lines += line + "\n";
    }
    return lines;
}

}  // namespace velunora::tools
