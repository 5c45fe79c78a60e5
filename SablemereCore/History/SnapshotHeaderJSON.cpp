#include "SablemereCore/History/SnapshotHeaderJSON.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

#include "SablemereCore/Platform/Text.hpp"

namespace sablemere {

namespace {

// ---------------------------------------------------------------------------------------------------
// Writing

void appendInteger(std::string& out, std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendString(std::string& out, std::string_view raw) {
    static constexpr char hex[] = "0123456789abcdef";
    const std::string replaced = isValidUTF8(raw) ? std::string() : decodeUTF8(raw);
    const std::string_view text = replaced.empty() ? raw : std::string_view(replaced);
    out.push_back('"');
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20) {
            out.append("\\u00");
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0xF]);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

void appendKey(std::string& out, std::string_view key) {
    if (out.size() > 1) out.push_back(',');
    out.push_back('"');
    out.append(key);
    out.append("\":");
}

// ---------------------------------------------------------------------------------------------------
// Reading

constexpr int kMaximumDepth = 512;

/// A number as it stands in the text, checked against the JSON grammar.
struct NumberToken {
    std::string_view text;
    bool isPlainInteger = false;  ///< no fraction and no exponent
};

class Reader {
public:
    explicit Reader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    bool atEnd() {
        skipSpace();
        return p_ == end_;
    }

    void skipSpace() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    /// Skips white space and consumes `c` when it comes next.
    bool take(char c) {
        skipSpace();
        if (p_ != end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }

    char peek() {
        skipSpace();
        return p_ == end_ ? '\0' : *p_;
    }

    bool takeNull() { return takeLiteral("null"); }

    bool readBool(bool& out) {
        if (takeLiteral("true")) {
            out = true;
            return true;
        }
        if (takeLiteral("false")) {
            out = false;
            return true;
        }
        return false;
    }

    bool readString(std::string& out) {
        out.clear();
        skipSpace();
        if (p_ == end_ || *p_ != '"') return false;
        ++p_;
        while (true) {
            const char* run = p_;
            while (p_ != end_) {
                const auto byte = static_cast<unsigned char>(*p_);
                if (byte == '"' || byte == '\\' || byte < 0x20 || byte >= 0x80) break;
                ++p_;
            }
            out.append(run, p_);
            if (p_ == end_) return false;
            const auto byte = static_cast<unsigned char>(*p_);
            if (byte == '"') {
                ++p_;
                return true;
            }
            if (byte < 0x20) return false;
            if (byte >= 0x80) {
                if (!takeUTF8Sequence(out)) return false;
                continue;
            }
            ++p_;  // the backslash
            if (p_ == end_) return false;
            const char escaped = *p_++;
            switch (escaped) {
                case '"': out.push_back('"'); break;
                case '\\': out.push_back('\\'); break;
                case '/': out.push_back('/'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'u': {
                    std::uint32_t unit = 0;
                    if (!readHex4(unit)) return false;
                    std::uint32_t codePoint = unit;
                    if (unit >= 0xD800 && unit <= 0xDBFF) {
                        std::uint32_t low = 0;
                        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
                        p_ += 2;
                        if (!readHex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        codePoint = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                        return false;
                    }
                    appendCodePoint(out, codePoint);
                    break;
                }
                default: return false;
            }
        }
    }

    bool readNumber(NumberToken& token) {
        skipSpace();
        const char* start = p_;
        bool plain = true;
        if (p_ != end_ && *p_ == '-') ++p_;
        if (p_ == end_) return false;
        if (*p_ == '0') {
            ++p_;
        } else if (*p_ >= '1' && *p_ <= '9') {
            while (p_ != end_ && isDigit(*p_)) ++p_;
        } else {
            return false;
        }
        if (p_ != end_ && *p_ == '.') {
            plain = false;
            ++p_;
            if (p_ == end_ || !isDigit(*p_)) return false;
            while (p_ != end_ && isDigit(*p_)) ++p_;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            plain = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || !isDigit(*p_)) return false;
            while (p_ != end_ && isDigit(*p_)) ++p_;
        }
        token = NumberToken{std::string_view(start, static_cast<std::size_t>(p_ - start)), plain};
        return true;
    }

    bool readDouble(double& out) {
        NumberToken token;
        if (!readNumber(token)) return false;
        const auto result = std::from_chars(token.text.data(), token.text.data() + token.text.size(), out);
        return result.ec == std::errc() && std::isfinite(out);
    }

    /// An integer in [low, high]; a number written with a fraction or exponent counts when it is whole.
    bool readInteger(std::int64_t& out, std::int64_t low, std::int64_t high) {
        NumberToken token;
        if (!readNumber(token)) return false;
        const char* first = token.text.data();
        const char* last = first + token.text.size();
        if (token.isPlainInteger) {
            const auto result = std::from_chars(first, last, out);
            if (result.ec != std::errc()) return false;
        } else {
            double value = 0;
            const auto result = std::from_chars(first, last, value);
            if (result.ec != std::errc() || !std::isfinite(value) || std::trunc(value) != value) return false;
            // 2^63 is exact as a double; every whole double below it converts exactly.
            if (value < -9223372036854775808.0 || value >= 9223372036854775808.0) return false;
            out = static_cast<std::int64_t>(value);
        }
        return out >= low && out <= high;
    }

    bool readInt32(std::int32_t& out) {
        std::int64_t value = 0;
        if (!readInteger(value, INT32_MIN, INT32_MAX)) return false;
        out = static_cast<std::int32_t>(value);
        return true;
    }

    bool readInt64(std::int64_t& out) {
        return readInteger(out, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
    }

    /// Reads `{ "key": value, ... }`, handing each key to `onMember`, which must consume the value.
    template <class OnMember> bool readObject(std::string& keyScratch, const OnMember& onMember) {
        if (!take('{')) return false;
        if (take('}')) return true;
        do {
            if (!readString(keyScratch) || !take(':')) return false;
            if (!onMember(keyScratch)) return false;
        } while (take(','));
        return take('}');
    }

    /// Reads `[ value, ... ]`, calling `onElement` for each element, which must consume it.
    template <class OnElement> bool readArray(const OnElement& onElement) {
        if (!take('[')) return false;
        if (take(']')) return true;
        do {
            if (!onElement()) return false;
        } while (take(','));
        return take(']');
    }

    /// Checks and passes over any one value, nesting followed on an explicit stack.
    bool skipValue() {
        std::string open;  // '{' or '[' per level
        std::string scratch;
        while (true) {
            // A value starts here.
            switch (peek()) {
                case '{':
                    ++p_;
                    if (take('}')) break;
                    if (open.size() >= kMaximumDepth) return false;
                    open.push_back('{');
                    if (!readString(scratch) || !take(':')) return false;
                    continue;
                case '[':
                    ++p_;
                    if (take(']')) break;
                    if (open.size() >= kMaximumDepth) return false;
                    open.push_back('[');
                    continue;
                case '"':
                    if (!readString(scratch)) return false;
                    break;
                case 't':
                case 'f': {
                    bool ignored = false;
                    if (!readBool(ignored)) return false;
                    break;
                }
                case 'n':
                    if (!takeNull()) return false;
                    break;
                default: {
                    NumberToken ignored;
                    if (!readNumber(ignored)) return false;
                    break;
                }
            }
            // A value ended: close the containers it ends, or move on to the next member or element.
            while (true) {
                if (open.empty()) return true;
                if (take(',')) {
                    if (open.back() == '{' && (!readString(scratch) || !take(':'))) return false;
                    break;
                }
                if (!take(open.back() == '{' ? '}' : ']')) return false;
                open.pop_back();
            }
        }
    }

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    bool takeLiteral(std::string_view literal) {
        skipSpace();
        if (static_cast<std::size_t>(end_ - p_) < literal.size() || std::string_view(p_, literal.size()) != literal) {
            return false;
        }
        p_ += literal.size();
        return true;
    }

    bool readHex4(std::uint32_t& out) {
        if (end_ - p_ < 4) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *p_++;
            std::uint32_t digit = 0;
            if (c >= '0' && c <= '9') {
                digit = static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return false;
            }
            out = out << 4 | digit;
        }
        return true;
    }

    static void appendCodePoint(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | cp >> 6));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | cp >> 12));
            out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | cp >> 18));
            out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    /// One well-formed multi-byte UTF-8 sequence (no overlong forms, surrogates or values past U+10FFFF).
    bool takeUTF8Sequence(std::string& out) {
        const auto b0 = static_cast<unsigned char>(p_[0]);
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            if (b0 == 0xE0) low = 0xA0;
            if (b0 == 0xED) high = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            if (b0 == 0xF0) low = 0x90;
            if (b0 == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (end_ - p_ < length) return false;
        const auto b1 = static_cast<unsigned char>(p_[1]);
        if (b1 < low || b1 > high) return false;
        for (int i = 2; i < length; ++i) {
            const auto b = static_cast<unsigned char>(p_[i]);
            if (b < 0x80 || b > 0xBF) return false;
        }
        out.append(p_, static_cast<std::size_t>(length));
        p_ += length;
        return true;
    }

    const char* p_;
    const char* end_;
};

/// Reads an optional value: null leaves `out` absent.
template <class T, class ReadValue> bool readOptional(Reader& reader, std::optional<T>& out, const ReadValue& readValue) {
    if (reader.takeNull()) {
        out.reset();
        return true;
    }
    T value{};
    if (!readValue(value)) return false;
    out = std::move(value);
    return true;
}

bool readTimestamps(Reader& reader, std::string& keyScratch, Snapshot::Timestamps& out) {
    // All three keys are required; a null fails to read as a number, which is what an absent key gives.
    bool hasModified = false, hasOldest = false, hasCreated = false;
    const bool read = reader.readObject(keyScratch, [&](const std::string& key) {
        if (key == "modified") return hasModified = reader.readInt32(out.modified);
        if (key == "oldest") return hasOldest = reader.readInt32(out.oldest);
        if (key == "created") return hasCreated = reader.readInt32(out.created);
        return reader.skipValue();
    });
    return read && hasModified && hasOldest && hasCreated;
}

}  // namespace

std::optional<std::string> SnapshotHeaderJSON::encode(const Snapshot::Header& header) {
    if (!std::isfinite(header.date.secondsSinceReferenceDate)) return std::nullopt;
    std::string out;
    const std::size_t timestampCount = header.timestamps ? header.timestamps->size() : 0;
    out.reserve(256 + header.rootPath.size() + 64 * timestampCount);
    out.push_back('{');

    appendKey(out, "date");
    char buffer[32];
    const auto printed = std::to_chars(buffer, buffer + sizeof buffer, header.date.secondsSinceReferenceDate);
    out.append(buffer, printed.ptr);
    appendKey(out, "detail");
    appendInteger(out, static_cast<std::int64_t>(header.detail));
    appendKey(out, "threshold");
    appendInteger(out, header.threshold);
    appendKey(out, "rootPath");
    appendString(out, header.rootPath);
    if (header.volumeTotal) {
        appendKey(out, "volumeTotal");
        appendInteger(out, *header.volumeTotal);
    }
    if (header.volumeAvailable) {
        appendKey(out, "volumeAvailable");
        appendInteger(out, *header.volumeAvailable);
    }
    appendKey(out, "nodeCount");
    appendInteger(out, header.nodeCount);
    appendKey(out, "dayOrigin");
    appendInteger(out, header.dayOrigin);
    appendKey(out, "hasColors");
    out.append(header.hasColors ? "true" : "false");
    if (header.restDays) {
        appendKey(out, "restDays");
        out.push_back('[');
        for (std::size_t i = 0; i < header.restDays->size(); ++i) {
            if (i > 0) out.push_back(',');
            appendInteger(out, (*header.restDays)[i]);
        }
        out.push_back(']');
    }
    if (header.coverage) {
        appendKey(out, "coverage");
        out.push_back('[');
        for (std::size_t i = 0; i < header.coverage->size(); ++i) {
            if (i > 0) out.push_back(',');
            appendString(out, (*header.coverage)[i]);
        }
        out.push_back(']');
    }
    if (header.timestamps) {
        appendKey(out, "timestamps");
        out.push_back('[');
        for (std::size_t i = 0; i < timestampCount; ++i) {
            const Snapshot::Timestamps& t = (*header.timestamps)[i];
            out.append(i > 0 ? ",{\"modified\":" : "{\"modified\":");
            appendInteger(out, t.modified);
            out.append(",\"oldest\":");
            appendInteger(out, t.oldest);
            out.append(",\"created\":");
            appendInteger(out, t.created);
            out.push_back('}');
        }
        out.push_back(']');
    }
    out.push_back('}');
    return out;
}

std::optional<Snapshot::Header> SnapshotHeaderJSON::decode(std::string_view text) {
    Reader reader(text);
    Snapshot::Header header;
    std::optional<double> date;
    std::optional<std::int64_t> detail, threshold, nodeCount;
    std::optional<std::int32_t> dayOrigin;
    std::optional<std::string> rootPath;
    std::optional<bool> hasColors;
    std::string keyScratch, innerKeyScratch;

    const auto readInt32Array = [&](std::vector<std::int32_t>& values) {
        return reader.readArray([&] {
            std::int32_t value = 0;
            if (!reader.readInt32(value)) return false;
            values.push_back(value);
            return true;
        });
    };
    const auto readStringArray = [&](std::vector<std::string>& values) {
        return reader.readArray([&] {
            std::string value;
            if (!reader.readString(value)) return false;
            values.push_back(std::move(value));
            return true;
        });
    };
    const auto readTimestampArray = [&](std::vector<Snapshot::Timestamps>& values) {
        return reader.readArray([&] {
            Snapshot::Timestamps value;
            if (!readTimestamps(reader, innerKeyScratch, value)) return false;
            values.push_back(value);
            return true;
        });
    };

    const bool read = reader.readObject(keyScratch, [&](const std::string& key) {
        if (key == "date") return readOptional(reader, date, [&](double& v) { return reader.readDouble(v); });
        if (key == "detail") return readOptional(reader, detail, [&](std::int64_t& v) { return reader.readInt64(v); });
        if (key == "threshold") {
            return readOptional(reader, threshold, [&](std::int64_t& v) { return reader.readInt64(v); });
        }
        if (key == "rootPath") {
            return readOptional(reader, rootPath, [&](std::string& v) { return reader.readString(v); });
        }
        if (key == "volumeTotal") {
            return readOptional(reader, header.volumeTotal, [&](std::int64_t& v) { return reader.readInt64(v); });
        }
        if (key == "volumeAvailable") {
            return readOptional(reader, header.volumeAvailable, [&](std::int64_t& v) { return reader.readInt64(v); });
        }
        if (key == "nodeCount") {
            return readOptional(reader, nodeCount, [&](std::int64_t& v) { return reader.readInt64(v); });
        }
        if (key == "dayOrigin") {
            return readOptional(reader, dayOrigin, [&](std::int32_t& v) { return reader.readInt32(v); });
        }
        if (key == "hasColors") return readOptional(reader, hasColors, [&](bool& v) { return reader.readBool(v); });
        if (key == "restDays") return readOptional(reader, header.restDays, readInt32Array);
        if (key == "coverage") return readOptional(reader, header.coverage, readStringArray);
        if (key == "timestamps") return readOptional(reader, header.timestamps, readTimestampArray);
        return reader.skipValue();
    });
    if (!read || !reader.atEnd()) return std::nullopt;
    if (!date || !detail || !threshold || !rootPath || !nodeCount || !dayOrigin || !hasColors) return std::nullopt;
    if (*detail != static_cast<std::int64_t>(SnapshotDetail::folders)) return std::nullopt;

    header.date = Date{*date};
    header.detail = SnapshotDetail::folders;
    header.threshold = *threshold;
    header.rootPath = std::move(*rootPath);
    header.nodeCount = *nodeCount;
    header.dayOrigin = *dayOrigin;
    header.hasColors = *hasColors;
    return header;
}

}  // namespace sablemere
