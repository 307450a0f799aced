#include "engine/io/Json.h"

#include <cmath>
#include <cstdlib>

namespace engine {

OrderedJson ParseJson(std::string_view text) {
    try {
        return OrderedJson::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& e) {
        throw JsonError(e.what());
    }
}

std::string DumpJson(const OrderedJson& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace detail {

namespace {

const char* KindName(const OrderedJson& value) {
    switch (value.type()) {
        case OrderedJson::value_t::null:
            return "null";
        case OrderedJson::value_t::object:
            return "object";
        case OrderedJson::value_t::array:
            return "array";
        case OrderedJson::value_t::string:
            return "string";
        case OrderedJson::value_t::boolean:
            return "boolean";
        case OrderedJson::value_t::number_integer:
        case OrderedJson::value_t::number_unsigned:
            return "integer";
        case OrderedJson::value_t::number_float:
            return "number";
        default:
            return "value";
    }
}

std::string Where(const std::string& path) {
    return path.empty() ? "JSON body" : "field \"" + path + "\"";
}

}  // namespace

void ThrowWrongType(const std::string& path, const char* expected, const OrderedJson& value) {
    throw JsonError(Where(path) + ": expected " + expected + ", got " + KindName(value));
}

void ThrowOutOfRange(const std::string& path, const char* type) {
    throw JsonError(Where(path) + ": number does not fit " + type);
}

double FiniteForJson(double value) {
    return std::isfinite(value) ? value : 0.0;
}

double FloatForJson(float value) {
    if (!std::isfinite(value)) return 0.0;
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    *result.ptr = '\0';
    return std::strtod(buffer, nullptr);
}

}  // namespace detail

}  // namespace engine
