#include "personalisation/printable_text.h"

namespace tessel {

std::string PrintableText(std::string_view text, size_t limit) {
    std::string shown;
    shown.reserve(text.size() < limit ? text.size() : limit + 3);
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // A UTF-8 continuation byte belongs to the character before it; cut only before a lead.
        if (shown.size() >= limit && (byte & 0xC0) != 0x80) {
            shown += "...";
            return shown;
        }
        if (byte < 0x20 || byte == 0x7F) {
            shown += '?';
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // U+0080 to U+009F: the C1 controls, CSI among them.
            shown += '?';
            ++i;
        } else {
            shown += static_cast<char>(byte);
        }
    }
    return shown;
}

}  // namespace tessel
