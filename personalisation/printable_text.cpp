#include "personalisation/printable_text.h"

namespace tessel {

namespace {

// The length of the well-formed UTF-8 character at the start of `text` and its code point;
// 0 when the bytes there are not one.
size_t DecodeCharacter(std::string_view text, char32_t& code) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i) & 0x3F);
    }
    // Overlong forms and surrogates are not characters; a terminal may still act on them.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string PrintableText(std::string_view text, size_t limit) {
    std::string shown;
    shown.reserve(text.size() < limit ? text.size() : limit + 3);
    while (!text.empty()) {
        if (shown.size() >= limit) {
            shown += "...";
            break;
        }
        char32_t code = 0;
        const size_t length = DecodeCharacter(text, code);
        // C0 controls, DEL and the C1 controls (a lone 0x9B is CSI to an 8-bit terminal).
        if (length == 0 || code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
            shown += '?';
            text.remove_prefix(length == 0 ? 1 : length);
        } else {
            shown.append(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
    return shown;
}

}  // namespace tessel
