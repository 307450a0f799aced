// The JSON bodies the app sends and receives, field for field as it reads and writes them. Requests
// are read with the app's rules (absent fields keep their defaults, unknown ones are ignored).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/io/Json.h"

namespace velunora::server::wire {

struct OtpRequest {
    std::string phone;
    VELUNORA_RECORD(OtpRequest, phone)
};

struct OtpResponse {
    bool sent = false;
    std::string dev_code;
    VELUNORA_RECORD(OtpResponse, sent, dev_code)
};

struct VerifyRequest {
    std::string phone;
    std::string code;
    VELUNORA_RECORD(VerifyRequest, phone, code)
};

struct LoginResponse {
    std::string token;
    bool is_new = false;
    VELUNORA_RECORD(LoginResponse, token, is_new)
};

struct WalletResponse {
    int balance = 0;
    int available = 0;
    double credits_per_minute = 8.0;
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

struct ProfileRequest {
    std::string age_group;
    std::string goal;
    std::string self_level;
    VELUNORA_RECORD(ProfileRequest, age_group, goal, self_level)
};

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

struct LookupRequest {
    std::string word;
    std::string context;
    VELUNORA_RECORD(LookupRequest, word, context)
};

struct LookupResponse {
    std::string word;
    std::string meaning_fa;
    VELUNORA_RECORD(LookupResponse, word, meaning_fa)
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

struct VocabCard {
    int id = 0;
    std::string word;
    std::string meaning_fa;
    std::string example;
    int reps = 0;
    int interval_days = 0;
    VELUNORA_RECORD(VocabCard, id, word, meaning_fa, example, reps, interval_days)
};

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

struct StartPaymentRequest {
    std::string product_id;
    VELUNORA_RECORD(StartPaymentRequest, product_id)
};

struct StartPaymentResponse {
    int order_id = 0;
    std::string payment_url;
    int credits = 0;
    VELUNORA_RECORD(StartPaymentResponse, order_id, payment_url, credits)
};

struct OrderStatus {
    std::string status;
    int credits = 0;
    int balance = 0;
    VELUNORA_RECORD(OrderStatus, status, credits, balance)
};

struct PackageInfo {
    std::string product_id;
    int price_toman = 0;
    int credits = 0;
    int est_minutes = 0;
    VELUNORA_RECORD(PackageInfo, product_id, price_toman, credits, est_minutes)
};

struct ScenarioInfo {
    std::string id;
    std::string title_en;
    std::string title_fa;
    std::string min_level;
    int minutes = 0;
    VELUNORA_RECORD(ScenarioInfo, id, title_en, title_fa, min_level, minutes)
};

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

struct ModelPack {
    std::string id;
    std::string title;
    std::string note;
    std::string file;
    std::string url;
    std::string sha256;
    bool required = false;
    std::int64_t bytes = 0;
    std::int64_t unpacked_bytes = 0;
    VELUNORA_RECORD(ModelPack, id, title, note, file, url, sha256, required, bytes, unpacked_bytes)
};

struct ModelManifest {
    int version = 1;
    std::vector<ModelPack> packs;
    VELUNORA_RECORD(ModelManifest, version, packs)
};

struct UnlockResponse {
    bool unlocked = false;
    int balance = 0;
    VELUNORA_RECORD(UnlockResponse, unlocked, balance)
};

}  // namespace velunora::server::wire
