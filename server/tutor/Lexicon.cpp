#include "server/tutor/Lexicon.h"

#include <array>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velunora::server::lexicon {
namespace {

struct Irregular {
    const char* base;
    const char* past;
    const char* participle;
    bool pastOnlyVerb;
    const char* wrongPasts;  // blank-separated regularised forms learners produce
};

// "be" is left out: its forms follow the subject and have rules of their own.
constexpr Irregular kIrregular[] = {
    {"have", "had", "had", true, "haved"},
    {"do", "did", "done", true, "doed"},
    {"go", "went", "gone", true, "goed wented"},
    {"come", "came", "come", true, "comed"},
    {"get", "got", "got", true, "getted"},
    {"make", "made", "made", true, "maked"},
    {"take", "took", "taken", true, "taked"},
    {"give", "gave", "given", true, "gived"},
    {"see", "saw", "seen", false, ""},
    {"know", "knew", "known", true, "knowed"},
    {"think", "thought", "thought", false, "thinked"},
    {"say", "said", "said", true, "sayed"},
    {"tell", "told", "told", true, "telled"},
    {"eat", "ate", "eaten", true, "eated"},
    {"drink", "drank", "drunk", true, "drinked"},
    {"buy", "bought", "bought", true, "buyed"},
    {"bring", "brought", "brought", true, "bringed brang"},
    {"catch", "caught", "caught", true, "catched"},
    {"teach", "taught", "taught", true, "teached"},
    {"fight", "fought", "fought", true, "fighted"},
    {"run", "ran", "run", true, "runned"},
    {"swim", "swam", "swum", true, "swimmed"},
    {"write", "wrote", "written", true, "writed"},
    {"drive", "drove", "driven", true, "drived"},
    {"ride", "rode", "ridden", true, "rided"},
    {"speak", "spoke", "spoken", true, "speaked"},
    {"break", "broke", "broken", false, "breaked"},
    {"choose", "chose", "chosen", true, "choosed"},
    {"forget", "forgot", "forgotten", true, "forgetted"},
    {"begin", "began", "begun", true, "begined beginned"},
    {"fly", "flew", "flown", true, "flyed"},
    {"grow", "grew", "grown", true, "growed"},
    {"throw", "threw", "thrown", true, "throwed"},
    {"draw", "drew", "drawn", true, "drawed"},
    {"blow", "blew", "blown", true, "blowed"},
    {"wear", "wore", "worn", true, "weared"},
    {"win", "won", "won", true, "winned"},
    {"lose", "lost", "lost", false, "losed"},
    {"sell", "sold", "sold", true, "selled"},
    {"send", "sent", "sent", true, "sended"},
    {"spend", "spent", "spent", false, "spended"},
    {"sleep", "slept", "slept", true, "sleeped"},
    {"keep", "kept", "kept", true, "keeped"},
    {"meet", "met", "met", true, "meeted"},
    {"pay", "paid", "paid", false, "payed"},
    {"leave", "left", "left", false, "leaved"},
    {"feel", "felt", "felt", false, "feeled"},
    {"find", "found", "found", false, "finded"},
    {"hear", "heard", "heard", true, "heared"},
    {"hold", "held", "held", true, "holded"},
    {"stand", "stood", "stood", true, "standed"},
    {"understand", "understood", "understood", true, "understanded"},
    {"sit", "sat", "sat", true, "sitted"},
    {"fall", "fell", "fallen", false, "falled"},
    {"build", "built", "built", false, "builded"},
    {"read", "read", "read", false, "readed"},
    {"put", "put", "put", false, ""},
    {"cut", "cut", "cut", false, "cutted"},
    {"hit", "hit", "hit", false, "hitted"},
    {"let", "let", "let", false, "letted"},
    {"set", "set", "set", false, "setted"},
    {"cost", "cost", "cost", false, ""},
    {"hurt", "hurt", "hurt", false, "hurted"},
    {"shut", "shut", "shut", false, "shutted"},
    {"become", "became", "become", true, "becomed"},
    {"wake", "woke", "woken", true, "waked"},
    {"steal", "stole", "stolen", false, "stealed"},
    {"lend", "lent", "lent", false, "lended"},
    {"mean", "meant", "meant", true, "meaned"},
    {"lead", "led", "led", false, ""},
    {"feed", "fed", "fed", false, "feeded"},
    {"shake", "shook", "shaken", true, "shaked"},
    {"sing", "sang", "sung", true, ""},
    {"ring", "rang", "rung", true, ""},
    {"sink", "sank", "sunk", true, "sinked"},
    {"hide", "hid", "hidden", true, "hided"},
    {"bite", "bit", "bitten", false, "bited"},
    {"shoot", "shot", "shot", false, "shooted"},
    {"forgive", "forgave", "forgiven", true, "forgived"},
    {"freeze", "froze", "frozen", true, "freezed"},
    {"seek", "sought", "sought", true, "seeked"},
    {"stick", "stuck", "stuck", false, "sticked"},
    {"sweep", "swept", "swept", true, "sweeped"},
    {"dig", "dug", "dug", true, "digged"},
    {"deal", "dealt", "dealt", true, "dealed"},
    {"beat", "beat", "beaten", false, "beated"},
    {"bend", "bent", "bent", false, "bended"},
    {"bleed", "bled", "bled", true, "bleeded"},
    {"lay", "laid", "laid", true, "layed"},
    {"strike", "struck", "struck", true, "striked"},
    {"swear", "swore", "sworn", true, "sweared"},
    {"spread", "spread", "spread", false, "spreaded"},
    {"arise", "arose", "arisen", true, "arised"},
    {"upset", "upset", "upset", false, "upsetted"},
    {"bet", "bet", "bet", false, "betted"},
    {"show", "showed", "shown", false, ""},
    {"tear", "tore", "torn", true, ""},
};

// Regular verbs common enough in a beginner's speech to be checked for agreement after he/she.
constexpr const char* kRegular[] = {
    "like",      "love",     "hate",     "want",       "need",     "work",     "live",      "play",
    "watch",     "study",    "walk",     "talk",       "cook",     "clean",    "help",      "start",
    "finish",    "stop",     "visit",    "travel",     "listen",   "look",     "open",      "close",
    "call",      "ask",      "answer",   "use",        "try",      "wait",     "stay",      "move",
    "change",    "enjoy",    "prefer",   "agree",      "disagree", "believe",  "hope",      "plan",
    "decide",    "learn",    "practise", "practice",   "dance",    "jump",     "smile",     "laugh",
    "cry",       "arrive",   "return",   "remember",   "order",    "carry",    "worry",     "marry",
    "explain",   "improve",  "join",     "miss",       "wash",     "fix",      "relax",     "rest",
    "shop",      "chat",     "check",    "paint",      "rain",     "snow",     "happen",    "seem",
    "depend",    "belong",   "own",      "share",      "follow",   "pass",     "fail",      "die",
    "pray",      "exercise", "climb",    "drop",       "hurry",    "pick",     "pull",      "push",
    "reach",     "receive",  "repeat",   "save",       "smell",    "sound",    "taste",     "touch",
    "turn",      "wish",     "offer",    "prepare",    "provide",  "rent",     "repair",    "reply",
    "search",    "serve",    "solve",    "support",    "suggest",  "thank",    "train",     "type",
    "allow",     "appear",   "attend",   "borrow",     "brush",    "collect",  "compare",   "complain",
    "continue",  "create",   "deliver",  "describe",   "design",   "develop",  "discover",  "discuss",
    "dream",     "earn",     "enter",    "expect",     "fill",     "guess",    "imagine",   "include",
    "introduce", "invite",   "kick",     "knock",      "mention",  "notice",   "park",      "print",
    "promise",   "remove",   "replace",  "report",     "respect",  "shout",    "sign",      "spell",
    "trust",     "wonder",   "record",   "produce",    "manage",   "graduate", "celebrate", "download",
    "jog",       "cough",    "sneeze",   "breathe",    "hug",      "kiss",     "smoke",     "add",
    "count",     "fit",      "text",     "teach",      "test",     "walk",     "wear",      "drive",
    "read",      "fly",      "sleep",    "eat",        "drink",    "go",       "come",      "get",
    "make",      "take",     "give",     "see",        "know",     "think",    "say",       "tell",
    "buy",       "bring",    "run",      "swim",       "write",    "ride",     "speak",     "choose",
    "forget",    "begin",    "grow",     "throw",      "draw",     "win",      "lose",      "sell",
    "send",      "spend",    "keep",     "meet",       "pay",      "leave",    "feel",      "find",
    "hear",      "hold",     "stand",    "understand", "sit",      "fall",     "build",     "put",
    "cut",       "hit",      "let",      "cost",       "hurt",     "become",   "wake",      "mean",
    "sing",      "hide",     "forgive",  "have",       "do",       "show",
};

constexpr const char* kDoubledFinal[] = {"stop",   "plan", "shop",  "chat",   "drop", "jog",  "hug", "prefer",
                                         "travel", "fit",  "admit", "regret", "skip", "grab", "nod"};

// The tutor asks thousands of these per reply: the long lists are hashed once, the short ones compared
// as string_views (no strlen).
template <const auto& list>
bool InSet(std::string_view word) {
    static const std::unordered_set<std::string_view> set(std::begin(list), std::end(list));
    return set.contains(word);
}

bool InList(std::string_view word, const auto& list) {
    for (const std::string_view item : list) {
        if (word == item) return true;
    }
    return false;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool IsVowelLetter(char c) {
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
}

std::string ThirdPerson(const std::string& base) {
    if (base == "have") return "has";
    if (EndsWith(base, "s") || EndsWith(base, "sh") || EndsWith(base, "ch") || EndsWith(base, "x") ||
        EndsWith(base, "z") || EndsWith(base, "o")) {
        return base + "es";
    }
    if (base.size() >= 2 && base.back() == 'y' && !IsVowelLetter(base[base.size() - 2])) {
        return base.substr(0, base.size() - 1) + "ies";
    }
    return base + "s";
}

std::string RegularPast(const std::string& base) {
    if (EndsWith(base, "e")) return base + "d";
    if (base.size() >= 2 && base.back() == 'y' && !IsVowelLetter(base[base.size() - 2])) {
        return base.substr(0, base.size() - 1) + "ied";
    }
    for (const char* doubled : kDoubledFinal) {
        if (base == doubled) return base + base.back() + "ed";
    }
    return base + "ed";
}

struct VerbIndex {
    std::vector<VerbForms> verbs;
    std::unordered_map<std::string, std::size_t> byBase, byThird, byPast, byParticiple, byWrongPast;

    VerbIndex() {
        std::unordered_set<std::string> seen;
        for (const Irregular& v : kIrregular) {
            verbs.push_back({v.base, ThirdPerson(v.base), v.past, v.participle, true, v.pastOnlyVerb});
            seen.insert(v.base);
            std::string_view wrong = v.wrongPasts;
            while (!wrong.empty()) {
                const std::size_t blank = wrong.find(' ');
                byWrongPast.emplace(std::string(wrong.substr(0, blank)), verbs.size() - 1);
                wrong = blank == std::string_view::npos ? std::string_view{} : wrong.substr(blank + 1);
            }
        }
        for (const char* base : kRegular) {
            if (!seen.insert(base).second) continue;
            const std::string past = RegularPast(base);
            verbs.push_back({base, ThirdPerson(base), past, past, false, false});
        }
        for (std::size_t i = 0; i < verbs.size(); ++i) {
            byBase.emplace(verbs[i].base, i);
            byThird.emplace(verbs[i].third, i);
            byPast.emplace(verbs[i].past, i);
            byParticiple.emplace(verbs[i].participle, i);
        }
        // American spelling of the doubled forms.
        byPast.emplace("traveled", byBase.at("travel"));
    }

    const VerbForms* Find(const std::unordered_map<std::string, std::size_t>& index,
                          std::string_view w) const {
        const auto it = index.find(std::string(w));
        return it == index.end() ? nullptr : &verbs[it->second];
    }
};

const VerbIndex& Verbs() {
    static const VerbIndex index;
    return index;
}

// Jobs and roles: "I am student" lacks its article.
constexpr std::string_view kRoles[] = {
    "student",    "teacher",     "doctor",      "engineer",      "nurse",      "driver",       "programmer",
    "developer",  "designer",    "lawyer",      "manager",       "worker",     "farmer",       "artist",
    "actor",      "actress",     "singer",      "writer",        "dentist",    "pilot",        "waiter",
    "waitress",   "chef",        "accountant",  "architect",     "journalist", "photographer", "scientist",
    "soldier",    "housewife",   "businessman", "businesswoman", "mechanic",   "electrician",  "pharmacist",
    "translator", "secretary",   "cashier",     "receptionist",  "musician",   "footballer",   "athlete",
    "employee",   "boy",         "girl",        "man",           "woman",      "person",       "child",
    "kid",        "baby",        "tourist",     "beginner",      "freelancer", "programmer",   "surgeon",
    "vet",        "hairdresser", "plumber",     "carpenter",     "policeman",  "firefighter",  "librarian",
    "tailor",     "baker",       "butcher",     "painter",       "dancer",     "student",      "volunteer",
    "retiree",    "guest",       "customer",    "passenger",     "patient",    "vegetarian",
};

// Things people have, want or need; "I have car" lacks its article.
constexpr std::string_view kThings[] = {
    "car",        "house",         "apartment", "brother",     "sister",      "son",         "daughter",
    "dog",        "cat",           "bird",      "pet",         "job",         "question",    "problem",
    "idea",       "computer",      "laptop",    "phone",       "bike",        "bicycle",     "boyfriend",
    "girlfriend", "husband",       "wife",      "garden",      "headache",    "toothache",   "stomachache",
    "backache",   "earache",       "fever",     "cough",       "cold",        "meeting",     "exam",
    "plan",       "baby",          "ticket",    "reservation", "passport",    "appointment", "suitcase",
    "umbrella",   "bag",           "key",       "pen",         "notebook",    "boss",        "girl",
    "boy",        "garage",        "balcony",   "room",        "bedroom",     "villa",       "motorcycle",
    "camera",     "tablet",        "doctor",    "teacher",     "friend",      "cousin",      "uncle",
    "aunt",       "nephew",        "niece",     "grandmother", "grandfather", "child",       "kid",
    "hobby",      "dream",         "favour",    "favor",       "reason",      "suggestion",  "rash",
    "allergy",    "injury",        "infection", "nosebleed",   "receipt",     "discount",    "refund",
    "visa",       "boarding pass", "sandwich",  "croissant",   "muffin",      "cake",        "cookie",
    "bottle",     "map",
};

// Countable nouns whose plural a number or "many" asks for.
constexpr std::string_view kCountable[] = {
    "student",   "teacher",    "doctor",   "engineer", "nurse",     "driver",     "friend",     "neighbour",
    "neighbor",  "child",      "kid",      "baby",     "boy",       "girl",       "man",        "woman",
    "person",    "brother",    "sister",   "son",      "daughter",  "cousin",     "uncle",      "aunt",
    "colleague", "classmate",  "car",      "house",    "apartment", "room",       "bedroom",    "garden",
    "dog",       "cat",        "bird",     "pet",      "job",       "question",   "problem",    "idea",
    "computer",  "laptop",     "phone",    "bike",     "book",      "pen",        "pencil",     "notebook",
    "bag",       "box",        "key",      "door",     "window",    "table",      "chair",      "bed",
    "day",       "week",       "month",    "year",     "hour",      "minute",     "second",     "weekend",
    "holiday",   "trip",       "city",     "town",     "village",   "country",    "street",     "park",
    "school",    "university", "class",    "lesson",   "exam",      "test",       "meeting",    "party",
    "movie",     "film",       "song",     "game",     "story",     "picture",    "photo",      "letter",
    "message",   "email",      "ticket",   "passport", "suitcase",  "seat",       "flight",     "plane",
    "train",     "bus",        "taxi",     "station",  "hotel",     "restaurant", "cafe",       "shop",
    "store",     "museum",     "hospital", "bank",     "library",   "cinema",     "office",     "company",
    "building",  "river",      "lake",     "mountain", "beach",     "tree",       "flower",     "apple",
    "banana",    "orange",     "egg",      "sandwich", "cake",      "cookie",     "cup",        "glass",
    "bottle",    "plate",      "dish",     "shirt",    "dress",     "skirt",      "jacket",     "coat",
    "hat",       "shoe",       "sock",     "sweater",  "watch",     "ring",       "pill",       "tablet",
    "symptom",   "dollar",     "euro",     "pound",    "kilo",      "kilometre",  "kilometer",  "mile",
    "metre",     "meter",      "language", "word",     "sentence",  "reason",     "example",    "mistake",
    "hobby",     "sport",      "team",     "goal",     "skill",     "project",    "customer",   "argument",
    "opinion",   "place",      "thing",    "tooth",    "foot",      "knife",      "leaf",       "shelf",
    "potato",    "tomato",     "piano",    "radio",    "video",     "animal",     "horse",      "cow",
    "chicken",   "toy",        "gift",     "card",     "map",       "corner",     "block",      "umbrella",
    "island",    "elephant",   "onion",    "ocean",    "student",   "sibling",    "grandchild", "parent",
    "wife",      "life",       "time",     "floor",    "stop",      "bag",        "croissant",  "muffin",
    "coffee",    "tea",        "juice",    "exercise", "interview", "country",
};

// Places "there is" may introduce with an article ("there is park near my house").
constexpr std::string_view kPlaces[] = {
    "park",  "hospital", "bank",        "library",  "museum",  "station",  "hotel",  "restaurant",
    "cafe",  "shop",     "supermarket", "pharmacy", "mosque",  "church",   "cinema", "bridge",
    "river", "lake",     "garden",      "mall",     "bakery",  "bus stop", "market", "gym",
    "pool",  "square",   "problem",     "question", "mistake",
};

constexpr std::pair<const char*, const char*> kIrregularPlurals[] = {
    {"child", "children"},
    {"man", "men"},
    {"woman", "women"},
    {"person", "people"},
    {"foot", "feet"},
    {"tooth", "teeth"},
    {"wife", "wives"},
    {"knife", "knives"},
    {"life", "lives"},
    {"leaf", "leaves"},
    {"shelf", "shelves"},
    {"potato", "potatoes"},
    {"tomato", "tomatoes"},
    {"businessman", "businessmen"},
    {"businesswoman", "businesswomen"},
};

constexpr std::string_view kFemale[] = {
    "mother",          "mom",           "mum",         "mommy",         "sister",        "wife",
    "daughter",        "aunt",          "grandmother", "grandma",       "girlfriend",    "girl",
    "woman",           "lady",          "niece",       "queen",         "actress",       "waitress",
    "bride",           "granddaughter", "stepmother",  "stepsister",    "mother-in-law", "sister-in-law",
    "daughter-in-law", "housewife",     "princess",    "businesswoman", "grandmom",
};
constexpr std::string_view kMale[] = {
    "father",      "dad",           "daddy",          "brother",    "husband",  "son",
    "uncle",       "grandfather",   "grandpa",        "boyfriend",  "boy",      "man",
    "gentleman",   "nephew",        "king",           "groom",      "grandson", "stepfather",
    "stepbrother", "father-in-law", "brother-in-law", "son-in-law", "prince",   "businessman",
};
constexpr std::string_view kNeutralPersons[] = {
    "friend",    "teacher",  "student", "doctor",  "boss",   "neighbour", "neighbor", "colleague",
    "classmate", "cousin",   "child",   "baby",    "kid",    "roommate",  "partner",  "manager",
    "nurse",     "engineer", "driver",  "dentist", "family", "teammate",  "coach",
};

constexpr std::string_view kAdjectives[] = {
    "big",       "small",     "little",    "new",       "old",       "good",     "nice",        "great",
    "bad",       "young",     "beautiful", "pretty",    "large",     "long",     "short",       "tall",
    "happy",     "busy",      "cheap",     "expensive", "favourite", "favorite", "interesting", "boring",
    "important", "easy",      "difficult", "hard",      "kind",      "friendly", "lovely",      "wonderful",
    "terrible",  "cute",      "older",     "younger",   "red",       "blue",     "green",       "black",
    "white",     "quiet",     "noisy",     "clean",     "dirty",     "strong",   "smart",       "funny",
    "serious",   "real",      "simple",    "modern",    "famous",    "popular",  "delicious",   "hot",
    "warm",      "cool",      "bright",    "dark",      "fast",      "slow",     "huge",        "tiny",
    "amazing",   "excellent", "perfect",
};

constexpr std::string_view kNumbers[] = {
    "two",      "three",    "four",    "five",     "six",      "seven",   "eight",   "nine",
    "ten",      "eleven",   "twelve",  "thirteen", "fourteen", "fifteen", "sixteen", "seventeen",
    "eighteen", "nineteen", "twenty",  "thirty",   "forty",    "fifty",   "sixty",   "seventy",
    "eighty",   "ninety",   "hundred", "thousand", "million",
};

bool IsDigits(std::string_view w) {
    if (w.empty()) return false;
    for (char c : w) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

const VerbForms* VerbByBase(std::string_view word) {
    return Verbs().Find(Verbs().byBase, word);
}
const VerbForms* VerbByThird(std::string_view word) {
    return Verbs().Find(Verbs().byThird, word);
}
const VerbForms* VerbByPast(std::string_view word) {
    return Verbs().Find(Verbs().byPast, word);
}
const VerbForms* VerbByParticiple(std::string_view word) {
    return Verbs().Find(Verbs().byParticiple, word);
}
const VerbForms* VerbByWrongPast(std::string_view word) {
    return Verbs().Find(Verbs().byWrongPast, word);
}

bool IsRoleNoun(std::string_view word) {
    return InSet<kRoles>(word);
}
bool IsThingNoun(std::string_view word) {
    return InSet<kThings>(word);
}
bool IsPlaceNoun(std::string_view word) {
    return InList(word, kPlaces);
}
bool IsCountableNoun(std::string_view word) {
    return InSet<kCountable>(word);
}

std::string Plural(std::string_view noun) {
    for (const auto& [singular, plural] : kIrregularPlurals) {
        if (noun == singular) return plural;
    }
    const std::string s(noun);
    if (EndsWith(s, "s") || EndsWith(s, "sh") || EndsWith(s, "ch") || EndsWith(s, "x") || EndsWith(s, "z")) {
        return s + "es";
    }
    if (s.size() >= 2 && s.back() == 'y' && !IsVowelLetter(s[s.size() - 2])) {
        return s.substr(0, s.size() - 1) + "ies";
    }
    return s + "s";
}

bool StartsWithVowelSound(std::string_view w) {
    if (w.empty()) return false;
    // Silent h, and u/eu/o words that start with a consonant sound.
    for (const std::string_view prefix : {"hour", "honest", "honour", "honor", "heir"}) {
        if (w.starts_with(prefix)) return true;
    }
    for (const std::string_view prefix : {"unin", "unim", "unid"}) {  // un- + i…: "an uninvited guest"
        if (w.starts_with(prefix)) return true;
    }
    for (const std::string_view prefix :
         {"uni", "use", "usu", "uti", "ure", "uro", "uk", "ub", "eu", "one", "once", "ewe"}) {
        if (w.starts_with(prefix)) return false;
    }
    // x before a consonant is read "ex" ("an x-ray", "an xterm"); "xylophone" starts with a z sound.
    if (w.front() == 'x') return w.size() > 1 && !IsVowelLetter(w[1]) && w[1] != 'y';
    return IsVowelLetter(w.front());
}

std::string_view Article(std::string_view word) {
    return StartsWithVowelSound(word) ? "an" : "a";
}

Gender PersonGender(std::string_view word) {
    if (InSet<kFemale>(word)) return Gender::Female;
    if (InSet<kMale>(word)) return Gender::Male;
    return Gender::None;
}

bool IsPersonNoun(std::string_view word) {
    return PersonGender(word) != Gender::None || InSet<kNeutralPersons>(word);
}

Gender NameGender(std::string_view word) {
    static constexpr std::string_view kWomen[] = {
        "sara",   "sarah",  "maryam",  "fatemeh", "zahra",  "mina",     "parisa", "neda",      "leila",
        "narges", "shirin", "nazanin", "elham",   "mahsa",  "niloofar", "roya",   "fereshteh", "azadeh",
        "samira", "hanieh", "yasaman", "setareh", "golnaz", "negar",    "anna",   "mary",      "emma",
        "lisa",   "kate",   "jane",    "susan",   "elena",  "maria",    "laleh",  "tara",      "ziba"};
    static constexpr std::string_view kMen[] = {
        "ali",   "reza",   "mohammad", "hossein", "hassan", "mehdi",   "amir",    "omid",
        "saeed", "hamid",  "majid",    "behnam",  "babak",  "dariush", "kaveh",   "arash",
        "navid", "farhad", "mohsen",   "javad",   "karim",  "mahmoud", "hadi",    "pouya",
        "sina",  "nima",   "peyman",   "ahmad",   "john",   "david",   "michael", "tom",
        "james", "peter",  "mark",     "paul",    "kian",   "parsa",   "arman",   "bijan"};
    if (InList(word, kWomen)) return Gender::Female;
    if (InList(word, kMen)) return Gender::Male;
    return Gender::None;
}

std::string IngForm(std::string_view base) {
    std::string b(base);
    if (b.ends_with("ie")) return b.substr(0, b.size() - 2) + "ying";
    if (b.size() > 2 && b.ends_with("e") && !b.ends_with("ee") && !b.ends_with("ye") && !b.ends_with("oe"))
        return b.substr(0, b.size() - 1) + "ing";
    for (const char* doubled : kDoubledFinal) {
        if (b == doubled) return b + b.back() + "ing";
    }
    for (const std::string_view doubled : {"swim", "run", "get", "sit", "put", "begin", "win", "cut"}) {
        if (b == doubled) return b + b.back() + "ing";
    }
    return b + "ing";
}

bool IsKnownPlace(std::string_view word) {
    static constexpr std::string_view kPlaces[] = {
        "iran",       "tehran",  "shiraz",    "isfahan",     "tabriz",   "mashhad", "rasht",      "kerman",
        "yazd",       "ahvaz",   "karaj",     "qom",         "kish",     "hamedan", "kermanshah", "urmia",
        "zanjan",     "sari",    "gorgan",    "bandar",      "abbas",    "ardabil", "qazvin",     "kashan",
        "arak",       "bushehr", "zahedan",   "afghanistan", "iraq",     "turkey",  "armenia",    "georgia",
        "azerbaijan", "dubai",   "emirates",  "oman",        "qatar",    "india",   "china",      "japan",
        "korea",      "russia",  "germany",   "france",      "italy",    "spain",   "england",    "britain",
        "london",     "paris",   "berlin",    "rome",        "istanbul", "canada",  "toronto",    "vancouver",
        "america",    "usa",     "australia", "sydney",      "europe",   "asia",    "africa",     "english",
        "persian",    "farsi",   "iranian",   "american",    "british",  "german",  "french",
    };
    return InList(word, kPlaces);
}

bool IsAdjective(std::string_view word) {
    return InSet<kAdjectives>(word);
}

bool IsFrequencyAdverb(std::string_view word) {
    static constexpr std::string_view kAdverbs[] = {
        "always",    "usually", "often",  "sometimes", "never", "rarely", "seldom", "normally",
        "generally", "also",    "really", "still",     "just",  "only",   "even",   "often"};
    return InList(word, kAdverbs);
}

bool IsDay(std::string_view word) {
    static constexpr std::string_view kDays[] = {"monday", "tuesday",  "wednesday", "thursday",
                                                 "friday", "saturday", "sunday"};
    if (EndsWith(word, "s")) word.remove_suffix(1);
    return InList(word, kDays);
}

bool IsMonth(std::string_view word) {
    static constexpr std::string_view kMonths[] = {"january",   "february", "march",    "april",
                                                   "may",       "june",     "july",     "august",
                                                   "september", "october",  "november", "december"};
    return InList(word, kMonths);
}

bool IsSeason(std::string_view word) {
    static constexpr std::string_view kSeasons[] = {"spring", "summer", "autumn", "fall", "winter"};
    return InList(word, kSeasons);
}

bool IsModal(std::string_view word) {
    static constexpr std::string_view kModals[] = {"can",  "could", "will",  "would", "should",
                                                   "must", "may",   "might", "shall"};
    return InList(word, kModals);
}

bool IsPossessive(std::string_view word) {
    static constexpr std::string_view kPossessives[] = {"my", "your", "his", "her", "its", "our", "their"};
    return InList(word, kPossessives);
}

bool IsPluralNumber(std::string_view word) {
    if (IsDigits(word)) {
        while (word.size() > 1 && word.front() == '0')
            word.remove_prefix(1);
        return word != "1" && word != "0";
    }
    if (InList(word, kNumbers)) return true;
    // "twenty-five", but not "two-letter".
    const std::size_t dash = word.find('-');
    static constexpr std::string_view kUnits[] = {"one", "two",   "three", "four", "five",
                                                  "six", "seven", "eight", "nine"};
    return dash != std::string_view::npos && InList(word.substr(0, dash), kNumbers) &&
           InList(word.substr(dash + 1), kUnits);
}

bool IsNumberWord(std::string_view word) {
    return IsPluralNumber(word) || word == "one" || word == "1" || word == "zero" || IsDigits(word);
}

}  // namespace velunora::server::lexicon
