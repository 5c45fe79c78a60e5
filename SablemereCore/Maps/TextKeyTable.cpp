/*
 * Rewrites text into its equivalent ASCII form, where one exists, and compares it with an ASCII
 * key in that form.
 */
#include "SablemereCore/Maps/TextKeyTable.hpp"

namespace sablemere {

std::optional<std::string_view> asciiEquivalent(std::string_view text, std::span<char> buffer) {
    if (isASCII(text))
        return text;
    std::size_t written = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        // Tested before each write, so a mapping that fills the buffer exactly still succeeds.
        if (written == buffer.size())
            return std::nullopt;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            buffer[written++] = static_cast<char>(c);
            ++i;
            continue;
        }
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("\xE2\x84\xAA")) {
            buffer[written++] = 'K';
            i += 3;
        } else if (rest.starts_with("\xCD\xBE")) {
            buffer[written++] = ';';
            i += 2;
        } else if (rest.starts_with("\xE1\xBF\xAF")) {
            buffer[written++] = '`';
            i += 3;
        } else {
            // Any other non-ASCII character keeps a non-ASCII part in every equivalent form.
            return std::nullopt;
        }
    }
    // The view points into the caller's buffer and is valid only as long as that buffer is.
    return std::string_view(buffer.data(), written);
}

bool equalsASCIIKey(std::string_view text, std::string_view key) {
    if (isASCII(text))
        return text == key;
    // A mapping longer than the longest key yields none here and so compares as unequal.
    char buffer[TextKeyTable<int>::kLongestKey];
    const auto equivalent = asciiEquivalent(text, buffer);
    return equivalent && *equivalent == key;
}

} // namespace sablemere
