#include "engine/core/json.h"

#include <fmt/format.h>

namespace engine {

namespace {

using json = nlohmann::json;

/// Builds the document as nlohmann's own reader does, and keeps where the first fault is. The
/// library reports a number that overflows a double through the same call as a syntax error,
/// so both end here with their position.
class LocatingReader {
  public:
    explicit LocatingReader(json& out) : dom(out, false) {}

    bool null() { return dom.null(); }
    bool boolean(bool v) { return dom.boolean(v); }
    bool number_integer(json::number_integer_t v) { return dom.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return dom.number_unsigned(v); }
    bool number_float(json::number_float_t v, const json::string_t& s) {
        return dom.number_float(v, s);
    }
    bool string(json::string_t& v) { return dom.string(v); }
    bool binary(json::binary_t& v) { return dom.binary(v); }
    bool start_object(std::size_t n) { return dom.start_object(n); }
    bool key(json::string_t& v) { return dom.key(v); }
    bool end_object() { return dom.end_object(); }
    bool start_array(std::size_t n) { return dom.start_array(n); }
    bool end_array() { return dom.end_array(); }
    bool parse_error(std::size_t position, const std::string&, const json::exception& ex) {
        if (!failed) {
            failed = true;
            at = position;
            what = ex.what();
        }
        return false;
    }

    bool failed = false;
    std::size_t at = 0;
    std::string what;

  private:
    nlohmann::detail::json_sax_dom_parser<json> dom;
};

/// nlohmann's text is "[json.exception.kind.N] parse error at line ...: reason" or
/// "[json.exception.out_of_range.406] number overflow parsing '1e999'"; keep the reason.
std::string Reason(const std::string& what) {
    const size_t tag = what.find("] ");
    std::string rest = tag == std::string::npos ? what : what.substr(tag + 2);
    if (rest.rfind("parse error", 0) == 0) {
        const size_t colon = rest.find(": ");
        if (colon != std::string::npos) rest = rest.substr(colon + 2);
    }
    return rest;
}

/// The line and column ("line 3, column 7") of byte `byte` of `text`, both counted from 1.
std::string JsonLineColumn(std::string_view text, size_t byte) {
    size_t line = 1, col = 1;
    for (size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return fmt::format("line {}, column {}", line, col);
}

}  // namespace

namespace {

/// The length of the well-formed UTF-8 sequence at `i`, or 0 when the byte there starts none.
size_t SequenceAt(std::string_view s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) return 1;
    size_t n;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;  // overlong
        if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;  // overlong
        if (c == 0xF4) hi = 0x8F;  // past U+10FFFF
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (size_t k = 2; k < n; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return n;
}

}  // namespace

bool IsUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const size_t n = SequenceAt(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string EscapeNonUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t n = SequenceAt(text, i);
        if (n == 0) {
            out += fmt::format("\\x{:02X}", static_cast<unsigned char>(text[i]));
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

bool ParseJson(std::string_view text, json& out, std::string& error) {
    out = json();
    json doc;
    LocatingReader reader(doc);
    bool ok = false;
    try {
        ok = json::sax_parse(text.begin(), text.end(), &reader) && !reader.failed;
    } catch (const json::exception& e) {
        // Not expected from a reader that declines exceptions; kept so no fault can escape.
        reader.failed = true;
        reader.what = e.what();
    }
    if (!ok) {
        error = fmt::format("malformed JSON at {}: {}",
                            JsonLineColumn(text, reader.at > 0 ? reader.at - 1 : 0),
                            Reason(reader.what));
        return false;
    }
    out = std::move(doc);
    return true;
}

}  // namespace engine
