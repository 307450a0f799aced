// JSON records: plain structs that declare their fields once and are written and read by the same rules
// everywhere (app, backend client, server).
//
//   struct CharacterInfo {
//       std::string name = "Vela";
//       std::string persona;
//       VELUNORA_RECORD(CharacterInfo, name, persona)
//   };
//   std::string body = engine::ToJson(info);              // {"name":"Vela","persona":""}
//   auto info = engine::FromJson<CharacterInfo>(body);
//
// The JSON name of a field is the member's name. A field whose JSON name cannot be a C++ name is
// declared by hand: `static auto JsonFields() { return std::make_tuple(engine::JsonField("x", &T::m)); }`.
//
// Writing: every declared field, in declared order, never null (an empty string, array or object
// instead). Reading: start from the record's defaults (a default-constructed T), overwrite each field the
// JSON carries, ignore fields the record does not know, keep the default of an absent field (a JSON null
// counts as absent). A value of the wrong type fails with a JsonError naming the field ("field
// \"credits\": expected an integer, got string"); text that does not parse fails with the parser's message.
//
// Field types: std::string, bool, int (must fit 32 bits), std::int64_t, float, double, nested records,
// std::vector of any of these, and nlohmann::ordered_json (copied as is; null is written as {}). A NaN or
// infinite number is written as 0, since JSON cannot carry it.
#pragma once

#include <charconv>
#include <concepts>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace engine {

using OrderedJson = nlohmann::ordered_json;

// A body that does not parse, or a value of the wrong type for a record field.
class JsonError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

template <typename Record, typename Member>
struct JsonFieldRef {
    const char* name;
    Member Record::*member;
};

template <typename Record, typename Member>
constexpr JsonFieldRef<Record, Member> JsonField(const char* name, Member Record::*member) {
    return {name, member};
}

template <typename T>
concept JsonRecord = requires {
    T::JsonFields();
};

// Whether text from outside may carry U+0000 (a C string would end there).
enum class NulInStrings : std::uint8_t { Allowed, Refused };

// Parses text (UTF-8) into a JSON value that keeps member order; throws JsonError with the parser's
// message when it does not parse, and naming the field for a number too large for a double, nesting
// deeper than 256 levels or (when refused) U+0000 in a string.
OrderedJson ParseJson(std::string_view text, NulInStrings nul = NulInStrings::Allowed);
// Compact UTF-8 text of a value; invalid UTF-8 inside strings becomes U+FFFD instead of failing.
std::string DumpJson(const OrderedJson& value);

namespace detail {

template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type {};

[[noreturn]] void ThrowWrongType(const std::string& path, const char* expected, const OrderedJson& value);
[[noreturn]] void ThrowOutOfRange(const std::string& path, const char* type);
// JSON has no NaN or infinity (the writer would emit null): a non-finite number is written as 0.
double FiniteForJson(double value);
// The shortest decimal that reads back as the same float (so 0.1f is written 0.1, not 0.100000001490116).
double FloatForJson(float value);

inline std::string Join(const std::string& path, const char* name) {
    return path.empty() ? std::string(name) : path + "." + name;
}

template <typename T>
OrderedJson Write(const T& value);

template <typename T>
void Read(const OrderedJson& json, T& out, const std::string& path);

template <typename T>
OrderedJson Write(const T& value) {
    if constexpr (std::is_same_v<T, std::string>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        return value;
    } else if constexpr (std::is_same_v<T, float>) {
        return FloatForJson(value);
    } else if constexpr (std::is_same_v<T, double>) {
        return FiniteForJson(value);
    } else if constexpr (std::is_integral_v<T>) {
        return static_cast<std::int64_t>(value);
    } else if constexpr (std::is_same_v<T, OrderedJson>) {
        return value.is_null() ? OrderedJson::object() : value;
    } else if constexpr (IsVector<T>::value) {
        OrderedJson array = OrderedJson::array();
        for (const auto& item : value)
            array.push_back(Write(item));
        return array;
    } else if constexpr (JsonRecord<T>) {
        OrderedJson object = OrderedJson::object();
        std::apply([&](const auto&... field) { ((object[field.name] = Write(value.*(field.member))), ...); },
                   T::JsonFields());
        return object;
    } else {
        static_assert(sizeof(T) == 0, "type cannot be a JSON record field");
    }
}

template <typename T>
void Read(const OrderedJson& json, T& out, const std::string& path) {
    if constexpr (std::is_same_v<T, std::string>) {
        if (!json.is_string()) ThrowWrongType(path, "a string", json);
        out = json.get<std::string>();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!json.is_boolean()) ThrowWrongType(path, "true or false", json);
        out = json.get<bool>();
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!json.is_number()) ThrowWrongType(path, "a number", json);
        out = static_cast<T>(json.get<double>());
    } else if constexpr (std::is_integral_v<T>) {
        // An integral float (3.0) is accepted: many producers write every number as a float.
        std::int64_t v = 0;
        if (json.is_number_unsigned()) {
            if (json.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
                ThrowOutOfRange(path, "an integer");
            v = json.get<std::int64_t>();
        } else if (json.is_number_integer()) {
            v = json.get<std::int64_t>();
        } else if (json.is_number_float()) {
            double d = json.get<double>();
            // The range first: converting a double beyond int64 is undefined.
            if (!(d >= -9.2e18 && d <= 9.2e18) || d != static_cast<double>(static_cast<std::int64_t>(d)))
                ThrowWrongType(path, "an integer", json);
            v = static_cast<std::int64_t>(d);
        } else {
            ThrowWrongType(path, "an integer", json);
        }
        if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
            ThrowOutOfRange(path, sizeof(T) <= 4 ? "a 32-bit integer" : "a 64-bit integer");
        out = static_cast<T>(v);
    } else if constexpr (std::is_same_v<T, OrderedJson>) {
        out = json;
    } else if constexpr (IsVector<T>::value) {
        if (!json.is_array()) ThrowWrongType(path, "an array", json);
        T items;
        items.reserve(json.size());
        for (std::size_t i = 0; i < json.size(); ++i) {
            typename T::value_type item{};
            Read(json[i], item, path + "[" + std::to_string(i) + "]");
            items.push_back(std::move(item));
        }
        out = std::move(items);
    } else if constexpr (JsonRecord<T>) {
        if (!json.is_object()) ThrowWrongType(path, "an object", json);
        std::apply(
            [&](const auto&... field) {
                auto one = [&](const auto& f) {
                    auto it = json.find(f.name);
                    if (it != json.end() && !it->is_null()) Read(*it, out.*(f.member), Join(path, f.name));
                };
                (one(field), ...);
            },
            T::JsonFields());
    } else {
        static_assert(sizeof(T) == 0, "type cannot be a JSON record field");
    }
}

}  // namespace detail

// The JSON value of a record, list or plain value, fields in declared order.
template <typename T>
OrderedJson ToJsonValue(const T& value) {
    return detail::Write(value);
}

// Compact JSON text of a record (or a list of records, or a plain value).
template <typename T>
std::string ToJson(const T& value) {
    return DumpJson(detail::Write(value));
}

// Reads a T from a parsed value, starting from T's defaults.
template <typename T>
T FromJsonValue(const OrderedJson& json) {
    T out{};
    detail::Read(json, out, "");
    return out;
}

// Parses text and reads a T from it. A bare array reads as std::vector<Record>.
template <typename T>
T FromJson(std::string_view text) {
    return FromJsonValue<T>(ParseJson(text));
}

}  // namespace engine

// Declares a record's JSON fields, in wire order, inside the struct: VELUNORA_RECORD(Type, a, b, c).
#define VELUNORA_RECORD(Type, ...)                                                              \
    static auto JsonFields() {                                                                  \
        return std::make_tuple(VELUNORA_JSON_FOR_EACH(VELUNORA_JSON_FIELD, Type, __VA_ARGS__)); \
    }

#define VELUNORA_JSON_FIELD(Type, member) ::engine::JsonField(#member, &Type::member)

// A comma-separated map of macro(ctx, x) over the arguments (up to 81 of them), by rescanning.
#define VELUNORA_JSON_PARENS ()
#define VELUNORA_JSON_EXPAND(...) \
    VELUNORA_JSON_EXPAND4(VELUNORA_JSON_EXPAND4(VELUNORA_JSON_EXPAND4(__VA_ARGS__)))
#define VELUNORA_JSON_EXPAND4(...) \
    VELUNORA_JSON_EXPAND3(VELUNORA_JSON_EXPAND3(VELUNORA_JSON_EXPAND3(__VA_ARGS__)))
#define VELUNORA_JSON_EXPAND3(...) \
    VELUNORA_JSON_EXPAND2(VELUNORA_JSON_EXPAND2(VELUNORA_JSON_EXPAND2(__VA_ARGS__)))
#define VELUNORA_JSON_EXPAND2(...) \
    VELUNORA_JSON_EXPAND1(VELUNORA_JSON_EXPAND1(VELUNORA_JSON_EXPAND1(__VA_ARGS__)))
#define VELUNORA_JSON_EXPAND1(...) __VA_ARGS__
#define VELUNORA_JSON_FOR_EACH(macro, ctx, ...) \
    __VA_OPT__(VELUNORA_JSON_EXPAND(VELUNORA_JSON_FOR_EACH_STEP(macro, ctx, __VA_ARGS__)))
#define VELUNORA_JSON_FOR_EACH_STEP(macro, ctx, first, ...) \
    macro(ctx, first) __VA_OPT__(, VELUNORA_JSON_FOR_EACH_AGAIN VELUNORA_JSON_PARENS(macro, ctx, __VA_ARGS__))
#define VELUNORA_JSON_FOR_EACH_AGAIN() VELUNORA_JSON_FOR_EACH_STEP
