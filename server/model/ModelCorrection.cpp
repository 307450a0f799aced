/*
 * Decides whether a model's correction is fit to show. ReadModelCorrection checks the fields and
 * sizes first, then reduces both sentences to lower-case words and compares them: no difference
 * means nothing was corrected, and an edit distance above MaxCorrectedWords means a rewrite.
 */
#include "server/model/ModelCorrection.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "server/model/ModelAnswer.h"

namespace velunora::server {
namespace {

constexpr std::size_t MaxTipBytes = 600;

// Lower-case words of a message, without punctuation: what a correction is measured on.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '\'' || c >= 0x80) {
            word.push_back(static_cast<char>(std::tolower(c)));
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// Word-level edit distance (insertions, deletions, replacements).
std::size_t EditDistance(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // One row of the distance table is enough: row[j] is the distance from the words of a read so
    // far to the first j words of b. For {i, go} and {i, went} the row goes 0 1 2, then 1 0 1,
    // then 2 1 1, so the distance is 1.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] is the diagonal of the next column, so it is saved before being
            // overwritten.
            std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::size_t MaxCorrectedWords(std::size_t words) {
    // A third of the words, rounded up, but at least two: 3 words allow 2 changes, 7 allow 3, 10
    // allow 4.
    return std::max<std::size_t>(2, (words + 2) / 3);
}

std::optional<TutorCorrection> ReadModelCorrection(std::string_view learnerMessage, std::string_view answer) {
    auto json = AnswerObject(answer);
    if (json.is_discarded()) return std::nullopt;
    auto corrected = json.find("corrected");
    auto tip = json.find("tip_fa");
    if (corrected == json.end() || !corrected->is_string()) return std::nullopt;
    if (tip == json.end() || !tip->is_string()) return std::nullopt;
    TutorCorrection correction{corrected->get<std::string>(), tip->get<std::string>()};
    if (correction.tip.size() > MaxTipBytes || !HasPersianLetter(correction.tip)) return std::nullopt;
    // A 20-byte message allows 80 bytes. This also bounds the word comparison below, whose cost is
    // the product of both word counts.
    if (correction.sentence.size() > learnerMessage.size() * 2 + 40) return std::nullopt;

    auto before = Words(learnerMessage);
    auto after = Words(correction.sentence);
    if (after.empty() || before == after) return std::nullopt;
    if (EditDistance(before, after) > MaxCorrectedWords(before.size())) return std::nullopt;
    return correction;
}

}  // namespace velunora::server
