/*
 * Walks the text one sequence at a time, the lead byte giving its length, and stops at the first
 * violation; an empty text passes.
 */
#pragma once
// Whether a text is well-formed UTF-8 (the stores keep such text as it is).
#include <cstddef>
#include <string_view>

namespace fuzz {

inline bool IsUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t n = 0;
        unsigned min = 0;
        unsigned cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3, min = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        // Keeps s[i + k] below within the text: a two-byte lead as the last byte has 1 <= 1 and
        // fails.
        if (s.size() - i <= n) return false;  // cut short
        for (size_t k = 1; k <= n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Refuses overlong forms, surrogates and values past the Unicode range: C0 80 decodes to
        // 0, below its minimum 0x80.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

}  // namespace fuzz
