#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "personalisation/card_layout.h"

namespace tessel::test {

// A key and the name it is reported under.
struct NamedKey {
    std::string Name;
    std::array<uint8_t, 16> Bytes;
};

// Every text in which a key could show: any four consecutive bytes (one card page) of the key
// in key order or in page-image order, as hex with or without blanks, in either case.
class KeyLeaks {
  public:
    explicit KeyLeaks(const std::vector<NamedKey>& keys) {
        for (const NamedKey& key : keys) {
            uint8_t order[16];
            uint8_t image[16];
            for (int i = 0; i < 16; ++i) order[i] = key.Bytes[i];
            KeyPageImage(order, image);
            Add(key.Name + " (key order)", order);
            Add(key.Name + " (page image)", image);
        }
    }

    // What leaked in `text`, or empty when nothing did.
    [[nodiscard]] std::string Find(std::string_view text) const {
        for (const auto& [pattern, what] : patterns_)
            if (text.find(pattern) != std::string_view::npos)
                return what + " as \"" + pattern + "\"";
        return {};
    }

  private:
    void Add(const std::string& what, const uint8_t (&bytes)[16]) {
        for (int start = 0; start + 4 <= 16; ++start) {
            for (const char* format : {"%02X %02X %02X %02X", "%02x %02x %02x %02x",
                                       "%02X%02X%02X%02X", "%02x%02x%02x%02x"}) {
                char text[16];
                std::snprintf(text, sizeof text, format, bytes[start], bytes[start + 1],
                              bytes[start + 2], bytes[start + 3]);
                patterns_.push_back({text, what + ", bytes " + std::to_string(start) + "-" +
                                               std::to_string(start + 3)});
            }
        }
    }

    std::vector<std::pair<std::string, std::string>> patterns_;
};

}  // namespace tessel::test
