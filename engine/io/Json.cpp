/*
 * Parses JSON text into an ordered value, dumps it back, and supplies the error and number helpers
 * that the record templates call. Parsing is event driven: nlohmann's parser reports each token to
 * LocatingReader, which updates a stack of open containers and then forwards the token to the
 * library's own DOM builder. The stack exists so that an error can name the field it occurred in.
 * Failures leave here as JsonError, whichever layer noticed them.
 */
#include "engine/io/Json.h"

#include <cmath>
#include <cstdlib>

namespace engine {

namespace {

// Nesting deeper than any document we read, and shallow enough that walking a value never exhausts the
// stack.
constexpr std::size_t MaxDepth = 256;

// Builds the value as nlohmann's own reader does, and knows where in the document it is, so that a
// number out of range or a forbidden character is reported with the field it is in.
class LocatingReader {
  public:
    using Dom = nlohmann::detail::json_sax_dom_parser<OrderedJson>;
    using number_integer_t = OrderedJson::number_integer_t;
    using number_unsigned_t = OrderedJson::number_unsigned_t;
    using number_float_t = OrderedJson::number_float_t;
    using string_t = OrderedJson::string_t;
    using binary_t = OrderedJson::binary_t;

    // The DOM builder writes straight into root, which must outlive the reader.
    LocatingReader(OrderedJson& root, NulInStrings nul) : dom(root), nul(nul) {}

    bool null() { return Value() && dom.null(); }
    bool boolean(bool v) { return Value() && dom.boolean(v); }
    bool number_integer(number_integer_t v) { return Value() && dom.number_integer(v); }
    bool number_unsigned(number_unsigned_t v) { return Value() && dom.number_unsigned(v); }
    bool number_float(number_float_t v, const string_t& text) { return Value() && dom.number_float(v, text); }
    // The value is counted before the check, so that an error inside an array names this element
    // and not the one before it.
    bool string(string_t& v) {
        Value();
        if (nul == NulInStrings::Refused && v.find('\0') != std::string::npos)
            throw JsonError(Where() + ": text must not contain U+0000");
        return dom.string(v);
    }
    bool binary(binary_t& v) { return Value() && dom.binary(v); }
    bool start_object(std::size_t n) { return Open(false) && dom.start_object(n); }
    bool key(string_t& k) {
        if (nul == NulInStrings::Refused && k.find('\0') != std::string::npos)
            throw JsonError(Where() + ": a name must not contain U+0000");
        frames.back().key = k;
        return dom.key(k);
    }
    bool end_object() { return Close() && dom.end_object(); }
    bool start_array(std::size_t n) { return Open(true) && dom.start_array(n); }
    bool end_array() { return Close() && dom.end_array(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        // The number has not been counted as a value yet.
        if (error.id == 406) {
            // For [1, 1e999] this moves the index from 0 to 1, and the message names field "[1]".
            Value();
            throw JsonError(Where() + ": number does not fit a double");
        }
        throw JsonError(error.what());
    }

  private:
    // One open object or array. An object uses key, the last name read; an array uses index, the
    // element being read, which stays -1 until the first one arrives.
    struct Frame {
        bool array = false;
        std::string key;
        long index = -1;
    };

    // Counts a value that is about to be built. Only a direct child of an array advances an index;
    // object members are located by key().
    bool Value() {
        if (!frames.empty() && frames.back().array) ++frames.back().index;
        return true;
    }
    bool Open(bool array) {
        // The new container is itself an element of its parent, so it is counted before its own
        // frame hides the parent's.
        Value();
        // Checked before the push: 256 open containers are accepted and the next one throws.
        if (frames.size() >= MaxDepth)
            throw JsonError("JSON body: nested deeper than " + std::to_string(MaxDepth) + " levels");
        frames.push_back({array, {}, -1});
        return true;
    }
    bool Close() {
        frames.pop_back();
        return true;
    }
    // The field being read, in the form record readers use ("messages[1].content").
    std::string Where() const {
        std::string path;
        // Walks from the outermost container inwards: an object at key "messages", an array at
        // index 1 and an object at key "content" give messages[1].content.
        for (const Frame& f : frames) {
            if (f.array) {
                if (f.index >= 0) path += "[" + std::to_string(f.index) + "]";
            } else if (!f.key.empty()) {
                path += (path.empty() ? "" : ".") + f.key;
            }
        }
        return path.empty() ? "JSON body" : "field \"" + path + "\"";
    }

    Dom dom;
    NulInStrings nul;
    std::vector<Frame> frames;
};

}  // namespace

OrderedJson ParseJson(std::string_view text, NulInStrings nul) {
    OrderedJson root;
    LocatingReader reader(root, nul);
    try {
        // The result is not needed: the reader's callbacks throw on failure and do not return
        // false.
        OrderedJson::sax_parse(text.begin(), text.end(), &reader);
    } catch (const nlohmann::json::exception& e) {
        // Catches what the library itself throws. A JsonError from the reader is not a nlohmann
        // exception and passes through with its field name intact.
        throw JsonError(e.what());
    }
    return root;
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
        // Signed and unsigned are storage details of the parser, so both get the same name in
        // messages.
        case OrderedJson::value_t::number_unsigned:
            return "integer";
        case OrderedJson::value_t::number_float:
            return "number";
        default:
            return "value";
    }
}

std::string Where(const std::string& path) {
    // An empty path is the root value; otherwise the wording matches the parser's errors above.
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
    // Formatting as float picks the short digits and parsing them as double keeps them: 0.1f
    // becomes "0.1" and then the double 0.1. Widening the float directly would expose its rounding
    // error.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    *result.ptr = '\0';
    return std::strtod(buffer, nullptr);
}

}  // namespace detail

}  // namespace engine
