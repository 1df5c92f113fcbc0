#pragma once
// Reading JSON text with a located problem: every reader of content, settings and stored data
// goes through ParseJson, so a malformed file, a number too large for a double or any other
// fault of the text gives one line naming where it is, never an escaping exception.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace engine {

/// Parses `text` into `out`. On failure answers false, leaves `out` null and sets `error` to
/// "malformed JSON at line L, column C: reason".
bool ParseJson(std::string_view text, nlohmann::json& out, std::string& error);

/// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past
/// U+10FFFF): the only text a JSON file can hold.
bool IsUtf8(std::string_view text);

/// `text` for a log line: well-formed UTF-8 kept, every other byte written as \xNN.
std::string EscapeNonUtf8(std::string_view text);

}  // namespace engine
