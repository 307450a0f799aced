// JSON records: defaults, unknown and absent fields, declared order, never null, nesting and lists,
// wrong types named by field, and the parser's own message for text that does not parse.
#include <gtest/gtest.h>

#include "engine/io/Json.h"

using namespace engine;

namespace {

// VELUNORA_RECORD lists the members to read and write, and their order there is their order in the
// JSON.
struct Turn {
    std::string role;
    std::string content;
    VELUNORA_RECORD(Turn, role, content)
};

struct CharacterInfo {
    // A default that isn't empty lets the tests tell an absent field from one read as an empty
    // string.
    std::string name = "Vela";
    std::string persona;
    VELUNORA_RECORD(CharacterInfo, name, persona)
};

// Has a field of each kind the tests cover: nested record, list of records, text, flag, both
// integer widths, both float widths and plain lists. The defaults of count, credits_per_minute and
// ratio are not zero, so a lost default shows.
struct Sample {
    std::vector<Turn> messages;
    CharacterInfo character;
    std::string scenario_id;
    bool placement = false;
    int count = 3;
    std::int64_t bytes = 0;
    float credits_per_minute = 8.0f;
    double ratio = 0.5;
    std::vector<std::string> tags;
    std::vector<int> numbers;
    VELUNORA_RECORD(Sample, messages, character, scenario_id, placement, count, bytes, credits_per_minute,
                    ratio, tags, numbers)
};

// A JSON name that is no C++ name, declared by hand.
struct HandWritten {
    int value = 0;
    // Supplies by hand a tuple that pairs a JSON name with a member pointer. "class" is a C++
    // keyword, so no member can bear that name.
    static auto JsonFields() { return std::make_tuple(JsonField("class", &HandWritten::value)); }
};

}  // namespace

TEST(Json, WritesEveryFieldInDeclaredOrderAndNeverNull) {
    // Compares the entire text, so a changed order, a missing field or a null in place of an empty
    // list would each fail.
    EXPECT_EQ(ToJson(Sample{}),
              R"({"messages":[],"character":{"name":"Vela","persona":""},"scenario_id":"","placement":false,)"
              R"("count":3,"bytes":0,"credits_per_minute":8.0,"ratio":0.5,"tags":[],"numbers":[]})");

    Sample s;
    s.messages = {{"user", "سلام"}, {"assistant", "hi \"there\"\n"}};
    // The cast comes before the shift, since shifting a 32-bit 1 by 40 is undefined. The result,
    // 1099511627776, needs the 64-bit field.
    s.bytes = std::int64_t(1) << 40;
    // Expected back as 0.1: a float widened to double before printing would show as 0.10000000149.
    s.credits_per_minute = 0.1f;
    s.tags = {"a", ""};
    s.numbers = {-1, 2};
    EXPECT_EQ(ToJson(s), R"({"messages":[{"role":"user","content":"سلام"},{"role":"assistant","content":)"
                         R"("hi \"there\"\n"}],"character":{"name":"Vela","persona":""},"scenario_id":"",)"
                         R"("placement":false,"count":3,"bytes":1099511627776,"credits_per_minute":0.1,)"
                         R"("ratio":0.5,"tags":["a",""],"numbers":[-1,2]})");
    EXPECT_EQ(ToJson(HandWritten{7}), R"({"class":7})");
}

TEST(Json, ReadingKeepsDefaultsIgnoresUnknownAndOverwritesWhatIsPresent) {
    Sample empty = FromJson<Sample>("{}");
    EXPECT_EQ(empty.character.name, "Vela");
    EXPECT_EQ(empty.count, 3);
    EXPECT_FLOAT_EQ(empty.credits_per_minute, 8.0f);

    // One body mixes several cases: an unknown field with nested content, a partly filled record,
    // a null, a byte count beyond 32 bits and a whole number for a float field.
    Sample s =
        FromJson<Sample>(R"({"surprise":{"deep":[1,2]},"count":7,"character":{"persona":"kind"},)"
                         R"("scenario_id":null,"messages":[{"role":"user","extra":1}],)"
                         R"("bytes":5000000000,"credits_per_minute":2,"tags":["x"],"placement":true})");
    EXPECT_EQ(s.count, 7);
    EXPECT_EQ(s.character.name, "Vela");  // absent inside a nested record: its default
    EXPECT_EQ(s.character.persona, "kind");
    EXPECT_EQ(s.scenario_id, "");  // null reads as absent
    ASSERT_EQ(s.messages.size(), 1u);
    EXPECT_EQ(s.messages[0].role, "user");
    EXPECT_EQ(s.messages[0].content, "");
    EXPECT_EQ(s.bytes, 5000000000);
    EXPECT_FLOAT_EQ(s.credits_per_minute, 2.0f);
    EXPECT_EQ(s.tags, std::vector<std::string>{"x"});
    EXPECT_TRUE(s.placement);
    EXPECT_EQ(FromJson<HandWritten>(R"({"class":4})").value, 4);
}

TEST(Json, RoundTripsThroughTextUnchanged) {
    Sample s;
    s.messages = {{"user", "a\tb"}};
    s.character = {"Nima", "calm"};
    // The smallest int is written as a subtraction because 2147483648 doesn't fit an int as a
    // literal.
    s.count = -2147483647 - 1;
    s.bytes = -9;
    s.ratio = 1e-300;
    s.credits_per_minute = 3.3f;
    s.numbers = {2147483647};
    std::string text = ToJson(s);
    // Comparing the two texts covers all listed fields at once and needs no equality operator on
    // the records.
    EXPECT_EQ(ToJson(FromJson<Sample>(text)), text);
}

TEST(Json, ListsAtTopLevelReadAndWrite) {
    // Each element leaves out the other's field, so defaults have to be filled in per element.
    auto turns = FromJson<std::vector<Turn>>(R"([{"role":"a"},{"content":"b"}])");
    ASSERT_EQ(turns.size(), 2u);
    EXPECT_EQ(turns[1].content, "b");
    EXPECT_EQ(ToJson(turns), R"([{"role":"a","content":""},{"role":"","content":"b"}])");
}

TEST(Json, WrongTypesFailNamingTheField) {
    struct Case {
        const char* body;
        const char* message;
    };
    // The numeric cases guard against silent conversion: 4294967296 is 2^32 and would be cut to 0
    // in 32 bits, and 18446744073709551615 would wrap to -1 in 64. 1.4e65 and -9.3e18 lie outside
    // the 64-bit range, which ends near 9.22e18. Paths join nested names with dots and count list
    // elements from 0.
    const Case cases[] = {
        {R"({"count":"7"})", "field \"count\": expected an integer, got string"},
        {R"({"count":1.5})", "field \"count\": expected an integer, got number"},
        {R"({"bytes":1.4e65})", "field \"bytes\": expected an integer, got number"},
        {R"({"bytes":-9.3e18})", "field \"bytes\": expected an integer, got number"},
        {R"({"count":4294967296})", "field \"count\": number does not fit a 32-bit integer"},
        {R"({"bytes":18446744073709551615})", "field \"bytes\": number does not fit an integer"},
        {R"({"placement":1})", "field \"placement\": expected true or false, got integer"},
        {R"({"ratio":"x"})", "field \"ratio\": expected a number, got string"},
        {R"({"scenario_id":5})", "field \"scenario_id\": expected a string, got integer"},
        {R"({"character":"Vela"})", "field \"character\": expected an object, got string"},
        {R"({"character":{"name":[]}})", "field \"character.name\": expected a string, got array"},
        {R"({"messages":{}})", "field \"messages\": expected an array, got object"},
        {R"({"messages":[{"role":"a"},{"role":false}]})",
         "field \"messages[1].role\": expected a string, got boolean"},
        {R"({"tags":[1]})", "field \"tags[0]\": expected a string, got integer"},
        {R"([1,2])", "JSON body: expected an object, got array"},
    };
    for (const Case& c : cases) {
        try {
            FromJson<Sample>(c.body);
            ADD_FAILURE() << "accepted " << c.body;
        } catch (const JsonError& e) {
            // The comparison is exact, so the wording of these messages is fixed by this test.
            EXPECT_EQ(std::string(e.what()), c.message) << c.body;
        }
    }
    // An integral float is an integer.
    EXPECT_EQ(FromJson<Sample>(R"({"count":12.0})").count, 12);
}

TEST(Json, TextThatDoesNotParseFailsWithTheParsersMessage) {
    // Covers empty input, an object cut short, a missing value, a bare word and extra text after a
    // complete value.
    for (const char* body : {"", "{", "{\"count\":}", "nope", "{\"a\":1} trailing"}) {
        try {
            FromJson<Sample>(body);
            ADD_FAILURE() << "parsed " << body;
        } catch (const JsonError& e) {
            EXPECT_NE(std::string(e.what()).find("parse error"), std::string::npos) << e.what();
        }
    }
}

TEST(Json, OutsideTextThatCannotBeHeldFailsNamingTheField) {
    struct Case {
        std::string body;
        NulInStrings nul;
        const char* message;
    };
    // These are refused while parsing, before any field type is looked at. So 1e400, past the
    // double limit of about 1.8e308, is reported as too large even where content wants a string,
    // and at [0] even though the body should be an object.
    const Case cases[] = {
        {R"({"ratio":1e400})", NulInStrings::Allowed, "field \"ratio\": number does not fit a double"},
        {R"({"messages":[{"role":"a"},{"content":-1e999}]})", NulInStrings::Allowed,
         "field \"messages[1].content\": number does not fit a double"},
        {R"([1e400])", NulInStrings::Allowed, "field \"[0]\": number does not fit a double"},
        {R"({"character":{"name":"Ve\u0000la"}})", NulInStrings::Refused,
         "field \"character.name\": text must not contain U+0000"},
        {R"({"tags":["a","\u0000"]})", NulInStrings::Refused,
         "field \"tags[1]\": text must not contain U+0000"},
        {std::string(300, '[') + std::string(300, ']'), NulInStrings::Allowed,
         "JSON body: nested deeper than 256 levels"},
    };
    for (const Case& c : cases) {
        try {
            // Reads in two steps, because the choice about U+0000 belongs to ParseJson, while
            // FromJsonValue fills the record.
            FromJsonValue<Sample>(ParseJson(c.body, c.nul));
            ADD_FAILURE() << "accepted " << c.body;
        } catch (const JsonError& e) {
            // The body is shortened here because the nesting case is 600 characters long.
            EXPECT_EQ(std::string(e.what()), c.message) << c.body.substr(0, 60);
        }
    }
    // U+0000 is kept where it is allowed, and nesting well within the bound reads.
    EXPECT_EQ(FromJsonValue<Sample>(ParseJson(R"({"scenario_id":"a\u0000b"})")).scenario_id,
              std::string("a\0b", 3));
    EXPECT_NO_THROW(ParseJson(std::string(200, '[') + std::string(200, ']')));
}

TEST(Json, NonFiniteNumbersAndBadUtf8NeverBreakTheOutput) {
    Sample s;
    // JSON has no notation for NaN or infinity. ratio has to come out as 0, and null must not
    // appear, since it would read back as an absent field.
    s.ratio = std::numeric_limits<double>::quiet_NaN();
    s.credits_per_minute = std::numeric_limits<float>::infinity();
    // The literal is split because a hex escape takes every hex digit after it, and b is one. The
    // lone 0xFF is never valid UTF-8 and comes out as U+FFFD, the bytes EF BF BD, while the
    // letters around it stay.
    s.scenario_id =
        "a\xff"
        "b";
    std::string text = ToJson(s);
    EXPECT_EQ(text.find("null"), std::string::npos) << text;
    EXPECT_NE(text.find("\"ratio\":0"), std::string::npos) << text;
    EXPECT_NE(text.find("\"scenario_id\":\"a\xEF\xBF\xBD"
                        "b\""),
              std::string::npos)
        << text;
}
