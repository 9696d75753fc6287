/*
 * Finds and hides passwords in PostgreSQL connection URIs. UserPassword and QueryPasswords give
 * the byte spans of a password in the user part or in password= query items; TargetPassword
 * decodes them so error text can be masked, and MaskedTarget overwrites them for display. Any
 * other target passes through unchanged.
 */
#include "register/register_target.h"

#include <algorithm>
#include <vector>

namespace tessel {

namespace {

constexpr std::string_view kMask = "***";

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a percent sign followed by two hex digits is decoded, so "p%40x" gives "p@x";
        // anything else is copied as it is.
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
            HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Where the password of the user part lies in the URI: [begin, end); begin == end for none.
struct Span {
    size_t Begin = 0;
    size_t End = 0;
};

Span UserPassword(std::string_view uri) {
    const size_t scheme = uri.find("://");
    if (scheme == std::string_view::npos) return {};
    const size_t start = scheme + 3;
    const size_t authorityEnd = uri.find_first_of("/?#", start);
    const std::string_view authority = uri.substr(start, authorityEnd - start);
    const size_t at = authority.rfind('@');
    if (at == std::string_view::npos) return {};
    const size_t colon = authority.substr(0, at).find(':');
    if (colon == std::string_view::npos) return {};
    return {start + colon + 1, start + at};
}

// The value spans of password=... parameters in the query.
template <typename Visit>
void QueryPasswords(std::string_view uri, Visit visit) {
    const size_t query = uri.find('?');
    if (query == std::string_view::npos) return;
    size_t pos = query + 1;
    while (pos < uri.size()) {
        const size_t end = std::min(uri.find('&', pos), uri.size());
        const std::string_view item = uri.substr(pos, end - pos);
        // Items are split at each &; the value runs from after the nine characters of password= to
        // the item's end.
        if (item.substr(0, 9) == "password=") visit(Span{pos + 9, end});
        pos = end + 1;
    }
}

}  // namespace

bool IsPostgresTarget(std::string_view target) {
    return target.substr(0, 13) == "postgresql://" || target.substr(0, 11) == "postgres://";
}

std::string TargetPassword(std::string_view target) {
    if (!IsPostgresTarget(target)) return {};
    const Span user = UserPassword(target);
    std::string password = PercentDecoded(target.substr(user.Begin, user.End - user.Begin));
    // A query password overrides one in the user part, and of several password= items the last
    // wins.
    QueryPasswords(target, [&](Span span) {
        password = PercentDecoded(target.substr(span.Begin, span.End - span.Begin));
    });
    return password;
}

std::string MaskedTarget(std::string_view target) {
    if (!IsPostgresTarget(target)) return std::string(target);
    std::string out(target);
    // Right to left, so that the earlier spans keep their places.
    std::vector<Span> spans;
    QueryPasswords(target, [&](Span span) { spans.push_back(span); });
    const Span user = UserPassword(target);
    // The user part precedes the query, so putting it first keeps the spans ascending for the
    // reverse walk.
    if (user.End > user.Begin) spans.insert(spans.begin(), user);
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
        out.replace(it->Begin, it->End - it->Begin, kMask);
    }
    return out;
}

std::string MaskSecret(std::string text, std::string_view secret) {
    // An empty secret would match at every position, so the text is returned unchanged.
    if (secret.empty()) return text;
    for (size_t pos = text.find(secret); pos != std::string::npos;
         pos = text.find(secret, pos + kMask.size())) {
        text.replace(pos, secret.size(), kMask);
    }
    return text;
}

}  // namespace tessel
