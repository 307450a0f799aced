// VocabularyUi: the word list and the card screen (Vocabulary.cpp) — their widgets, the last loaded list,
// and the cards of the review or browse under way.
#pragma once

#include <vector>

#include "app/OwnedTasks.h"
#include "backend/Records.h"

namespace engine {
class RectTransform;
}

namespace tutor {

class PersianLabel;

struct VocabularyUi {
    // The list screen.
    PersianLabel* wordsInfo = nullptr;            // the count line
    engine::RectTransform* wordsStart = nullptr;  // holds the review button
    engine::RectTransform* wordsList = nullptr;   // the scroll list's content
    std::vector<VocabWord> wordItems;             // the last loaded list

    // The card screen.
    PersianLabel *rvProgress = nullptr, *rvWord = nullptr, *rvMeaning = nullptr, *rvExample = nullptr;
    engine::RectTransform* rvPronounce = nullptr;  // the row with the pronounce button
    engine::RectTransform* rvButtons = nullptr;    // rebuilt for every card
    std::vector<VocabCard> rvCards;
    int rvIndex = 0;
    int rvDone = 0;          // cards graded successfully in this review
    bool rvBrowse = false;   // browsing the list rather than reviewing
    bool answering = false;  // a grade is on its way: the buttons wait for it

    // A newer load of the same kind stops an older one, so that a slow answer never overwrites a newer.
    WorkScope listLoad, reviewLoad;
};

}  // namespace tutor
