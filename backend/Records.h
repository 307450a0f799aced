// The backend's wire records: every request and response body, with the JSON field names and defaults
// the server speaks. Plain structs; reading and writing follow engine/io/Json.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/io/Json.h"

namespace tutor {

// ---- Requests ---------------------------------------------------------------------------------------

struct OtpRequest {
    std::string phone;
    VELUNORA_RECORD(OtpRequest, phone)
};

struct VerifyRequest {
    std::string phone;
    std::string code;
    VELUNORA_RECORD(VerifyRequest, phone, code)
};

struct ProfileRequest {
    std::string age_group;
    std::string goal;
    std::string self_level;
    VELUNORA_RECORD(ProfileRequest, age_group, goal, self_level)
};

// One message of a conversation: role "user" for the learner, "assistant" for the tutor.
struct Turn {
    std::string role;
    std::string content;
    VELUNORA_RECORD(Turn, role, content)
};

struct SessionEndRequest {
    std::vector<Turn> transcript;
    bool placement = false;
    VELUNORA_RECORD(SessionEndRequest, transcript, placement)
};

struct LookupRequest {
    std::string word;
    std::string context;
    VELUNORA_RECORD(LookupRequest, word, context)
};

struct AddVocabRequest {
    std::string word;
    std::string meaning_fa;
    std::string example;
    VELUNORA_RECORD(AddVocabRequest, word, meaning_fa, example)
};

struct VocabReviewRequest {
    int word_id = 0;
    int quality = 0;
    VELUNORA_RECORD(VocabReviewRequest, word_id, quality)
};

struct StartPaymentRequest {
    std::string product_id;
    VELUNORA_RECORD(StartPaymentRequest, product_id)
};

struct CharacterInfo {
    std::string name = "Vela";
    std::string persona;
    VELUNORA_RECORD(CharacterInfo, name, persona)
};

struct ChatRequest {
    std::vector<Turn> messages;
    CharacterInfo character;
    std::string scenario_id;
    bool placement = false;
    VELUNORA_RECORD(ChatRequest, messages, character, scenario_id, placement)
};

// ---- Responses --------------------------------------------------------------------------------------

// A non-empty dev_code is a test code: the login screen fills it in and waits for no SMS.
// The body of a refused request: a stable code the app tells causes apart by ("invalid_phone",
// "too_many_requests", "wrong_code", ...), an English note for developers, and for a rate limit the
// seconds to wait (0 when the answer does not say).
struct ErrorAnswer {
    std::string error;
    std::string message;
    int retry_after = 0;
    VELUNORA_RECORD(ErrorAnswer, error, message, retry_after)
};

struct OtpResponse {
    bool sent = false;
    std::string dev_code;
    VELUNORA_RECORD(OtpResponse, sent, dev_code)
};

struct LoginResponse {
    std::string token;
    bool is_new = false;
    VELUNORA_RECORD(LoginResponse, token, is_new)
};

struct WalletResponse {
    int balance = 0;
    int available = 0;
    float credits_per_minute = 8.0f;
    VELUNORA_RECORD(WalletResponse, balance, available, credits_per_minute)
};

struct LearnerState {
    std::string age_group;
    std::string goal;
    std::string cefr_level;
    bool placement_done = false;
    std::string summary;
    std::vector<std::string> weak_points;
    std::vector<std::string> vocab;
    int streak_days = 0;
    VELUNORA_RECORD(LearnerState, age_group, goal, cefr_level, placement_done, summary, weak_points, vocab,
                    streak_days)
};

struct ScenarioInfo {
    std::string id;
    std::string title_en;
    std::string title_fa;
    std::string min_level;
    int minutes = 0;
    VELUNORA_RECORD(ScenarioInfo, id, title_en, title_fa, min_level, minutes)
};

struct VocabCard {
    int id = 0;
    std::string word;
    std::string meaning_fa;
    std::string example;
    int reps = 0;
    int interval_days = 0;
    VELUNORA_RECORD(VocabCard, id, word, meaning_fa, example, reps, interval_days)
};

// status is "new", "known" or another value for a word in progress.
struct VocabWord {
    int id = 0;
    std::string word;
    std::string meaning_fa;
    std::string example;
    std::string status;
    bool due = false;
    VELUNORA_RECORD(VocabWord, id, word, meaning_fa, example, status, due)
};

struct VocabList {
    int total = 0;
    int due_count = 0;
    std::vector<VocabWord> words;
    VELUNORA_RECORD(VocabList, total, due_count, words)
};

struct VocabDue {
    int total = 0;
    int due_count = 0;
    std::vector<VocabCard> cards;
    VELUNORA_RECORD(VocabDue, total, due_count, cards)
};

struct LookupResponse {
    std::string word;
    std::string meaning_fa;
    VELUNORA_RECORD(LookupResponse, word, meaning_fa)
};

// One credit package of the shop; price in toman.
struct PackageInfo {
    std::string product_id;
    int price_toman = 0;
    int credits = 0;
    int est_minutes = 0;
    VELUNORA_RECORD(PackageInfo, product_id, price_toman, credits, est_minutes)
};

// One tutor character of the catalogue. url and thumb are paths under the base URL; sha256 and bytes
// describe the character file; gender "m" means a male voice.
struct TutorCharacter {
    std::string id;
    std::string name;
    std::string tagline;
    std::string persona;
    std::string sha256;
    std::string url;
    std::string thumb;
    int price_minutes = 0;
    int price_credits = 0;
    int voice = 0;
    std::string category = "cartoon";
    std::string gender = "f";
    bool unlocked = false;
    std::int64_t bytes = 0;
    VELUNORA_RECORD(TutorCharacter, id, name, tagline, persona, sha256, url, thumb, price_minutes,
                    price_credits, voice, category, gender, unlocked, bytes)
};

struct UnlockResponse {
    bool unlocked = false;
    int balance = 0;
    VELUNORA_RECORD(UnlockResponse, unlocked, balance)
};

struct StartPaymentResponse {
    int order_id = 0;
    std::string payment_url;
    int credits = 0;
    VELUNORA_RECORD(StartPaymentResponse, order_id, payment_url, credits)
};

// status "paid" or "failed"; anything else means the order is still open.
struct OrderStatus {
    std::string status;
    int credits = 0;
    int balance = 0;
    VELUNORA_RECORD(OrderStatus, status, credits, balance)
};

// The three list endpoints answer a bare array; it is read wrapped as {"items": [...]}.
struct ScenarioList {
    std::vector<ScenarioInfo> items;
    VELUNORA_RECORD(ScenarioList, items)
};

struct PackageList {
    std::vector<PackageInfo> items;
    VELUNORA_RECORD(PackageList, items)
};

struct TutorCharacterList {
    std::vector<TutorCharacter> items;
    VELUNORA_RECORD(TutorCharacterList, items)
};

// ---- Streamed chat events ----------------------------------------------------------------------------

struct SentenceEvent {
    std::string emotion;
    std::string text;
    VELUNORA_RECORD(SentenceEvent, emotion, text)
};

struct CorrectionEvent {
    std::string sentence;
    std::string tip;
    VELUNORA_RECORD(CorrectionEvent, sentence, tip)
};

struct DoneEvent {
    int credits_charged = 0;
    int balance = 0;
    VELUNORA_RECORD(DoneEvent, credits_charged, balance)
};

}  // namespace tutor
