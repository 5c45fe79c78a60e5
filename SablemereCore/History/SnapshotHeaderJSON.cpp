/*
 * Writes a snapshot header as one JSON object, reads it back, and works out how much memory its
 * texts and lists take. Writing goes through a Writer that appends to the caller's byte buffer.
 * Decoding walks a Reader once from front to back, dispatches on each key, and goes back over the
 * rest day and coverage lists to build them after counting. Reader methods report bad input by
 * answering false, which passes up through the callbacks until decode gives no header. The list
 * readers share a running byte total, which the caller's callback may refuse before the storage is
 * reserved.
 */
#include "SablemereCore/History/SnapshotHeaderJSON.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>
#include <algorithm>
#include <span>
#include <vector>

#include "SablemereCore/Platform/Text.hpp"

namespace sablemere {

namespace {

// ---------------------------------------------------------------------------------------------------
// Writing

/// Appends text to a byte buffer. The timestamps of a large snapshot make tens of megabytes of header, so
/// numbers are written by hand into reserved room rather than one character at a time.
class Writer {
public:
    // The buffer may already hold other bytes, so the size at this moment is kept as the start of
    // the object.
    explicit Writer(std::vector<std::uint8_t>& out) : out_(out), start_(out.size()) {}

    void append(std::string_view text) { out_.insert(out_.end(), text.begin(), text.end()); }
    void push(char c) { out_.push_back(static_cast<std::uint8_t>(c)); }

    void key(std::string_view name) {
        // Right after the opening brace the buffer is exactly one byte past the start, so the
        // first key gets no comma and later ones do. This works for a single object whose brace
        // was pushed first, not for nested ones.
        if (out_.size() > start_ + 1) push(',');
        push('"');
        // The name goes out without escaping, so it must hold no quotes, backslashes or control
        // characters.
        append(name);
        append("\":");
    }

    void integer(std::int64_t value) {
        // The longest 64-bit value, -9223372036854775808, takes 20 characters, so 24 leave room to
        // spare. No terminator is written, which is why the length comes from the end pointer.
        char buffer[24];
        char* end = writeInteger(buffer, value);
        append(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
    }

    void string(std::string_view raw) {
        static constexpr char hex[] = "0123456789abcdef";
        // Invalid UTF-8 is replaced before writing, because the Reader rejects a string with a
        // malformed sequence. For valid text the replacement stays empty and the original bytes
        // are used without a copy.
        const std::string replaced = isValidUTF8(raw) ? std::string() : decodeUTF8(raw);
        const std::string_view text = replaced.empty() ? raw : std::string_view(replaced);
        push('"');
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                push('\\');
                push(c);
            } else if (byte < 0x20) {
                append("\\u00");
                push(hex[byte >> 4]);
                push(hex[byte & 0xF]);
            } else {
                push(c);
            }
        }
        push('"');
    }

    // Grows the buffer once to the widest possible size, fills it through a raw pointer, then cuts
    // off what was not used. An empty span gives a plain pair of brackets.
    void timestamps(std::span<const Snapshot::Timestamps> values) {
        constexpr std::string_view modified = "{\"modified\":";
        constexpr std::string_view oldest = ",\"oldest\":";
        // The keys take 12, 10 and 11 characters, so an element is at most 33 + 33 + 2 = 68 bytes.
        // A change to the keys or to the width of the numbers must keep this an upper bound, since
        // the loop below does not check for room.
        constexpr std::string_view created = ",\"created\":";
        // One element: the keys, three numbers of at most 11 characters, a comma and a brace.
        constexpr std::size_t widest = modified.size() + oldest.size() + created.size() + 3 * 11 + 2;
        push('[');
        std::size_t size = out_.size();
        out_.resize(size + widest * values.size());
        // The pointer is taken after the resize, which may move the buffer, and nothing may grow
        // the buffer until the loop is done.
        char* p = reinterpret_cast<char*>(out_.data() + size);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0) *p++ = ',';
            p = std::copy(modified.begin(), modified.end(), p);
            p = writeInteger(p, values[i].modified);
            p = std::copy(oldest.begin(), oldest.end(), p);
            p = writeInteger(p, values[i].oldest);
            p = std::copy(created.begin(), created.end(), p);
            p = writeInteger(p, values[i].created);
            *p++ = '}';
        }
        // The distance from the start of the buffer to the write pointer is the real size, earlier
        // content included, so shrinking to it drops the unused tail before the bracket is pushed.
        size = static_cast<std::size_t>(p - reinterpret_cast<char*>(out_.data()));
        out_.resize(size);
        push(']');
    }

private:
    /// Decimal digits of the value at `p`; returns the end. Room for 20 characters is needed.
    static char* writeInteger(char* p, std::int64_t value) { return std::to_chars(p, p + 20, value).ptr; }

    // Borrowed from the caller, so the buffer must outlive the writer.
    std::vector<std::uint8_t>& out_;
    std::size_t start_;
};

// ---------------------------------------------------------------------------------------------------
// Reading

constexpr int kMaximumDepth = 512;

/// A number as it stands in the text, checked against the JSON grammar.
struct NumberToken {
    // Points into the text being read and holds no copy, so it is valid only as long as that text.
    std::string_view text;
    bool isPlainInteger = false;  ///< no fraction and no exponent
};

// A cursor over text it does not own. Unless a method says otherwise, a failed read may leave the
// cursor partway through the value, so callers give up on failure instead of trying another
// reading.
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
        // The end of the text is reported as a zero character. No JSON value starts with one, so
        // callers that switch on the result reject it without a separate end check.
        return p_ == end_ ? '\0' : *p_;
    }

    bool takeNull() { return takeLiteral("null"); }

    bool readBool(bool& out) {
        // What follows the literal is not looked at here: in "truex" the literal is taken, and the
        // caller then fails to find a comma or closing bracket at the x.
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
        // Clearing keeps the string's storage, so a scratch string passed in again and again
        // rarely needs a new allocation.
        out.clear();
        skipSpace();
        if (p_ == end_ || *p_ != '"') return false;
        ++p_;
        while (true) {
            // Plain ASCII is gathered as a run and appended in one go. The scan stops at the
            // closing quote, a backslash, a control character, a non-ASCII byte or the end of the
            // text, and each is handled separately below.
            const char* run = p_;
            while (p_ != end_) {
                const auto byte = static_cast<unsigned char>(*p_);
                if (byte == '"' || byte == '\\' || byte < 0x20 || byte >= 0x80) break;
                ++p_;
            }
            out.append(run, p_);
            // The text ended before the closing quote.
            if (p_ == end_) return false;
            const auto byte = static_cast<unsigned char>(*p_);
            if (byte == '"') {
                ++p_;
                return true;
            }
            // JSON wants control characters escaped, so a raw line break or tab inside a string is
            // an error.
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
                    // Code points above U+FFFF are escaped as two units, a high surrogate and then
                    // a low one. A high one without its partner is refused, as it has no valid
                    // UTF-8 form.
                    if (unit >= 0xD800 && unit <= 0xDBFF) {
                        std::uint32_t low = 0;
                        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
                        p_ += 2;
                        if (!readHex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        codePoint = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                        // A low surrogate with no high one before it.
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
            // Nothing but a fraction or exponent may follow a leading zero. For "012" the token is
            // just "0", and the caller then fails on the 1 where it expects a comma or a closing
            // bracket.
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
        // A number too large for a double, such as 1e999, is reported as an error by from_chars
        // and so is refused.
        return result.ec == std::errc() && std::isfinite(out);
    }

    /// An integer in [low, high]; a number written with a fraction or exponent counts when it is whole.
    bool readInteger(std::int64_t& out, std::int64_t low, std::int64_t high) {
        NumberToken token;
        if (!readNumber(token)) return false;
        const char* first = token.text.data();
        const char* last = first + token.text.size();
        // Plain integers are parsed as integers because a double holds only 53 bits exactly:
        // 9007199254740993 would come back as 9007199254740992.
        if (token.isPlainInteger) {
            const auto result = std::from_chars(first, last, out);
            if (result.ec != std::errc()) return false;
        } else {
            double value = 0;
            const auto result = std::from_chars(first, last, value);
            // 1.5e1 is whole and gives 15, while 1.5 differs from its truncated value and is
            // refused.
            if (result.ec != std::errc() || !std::isfinite(value) || std::trunc(value) != value) return false;
            // 2^63 is exact as a double; every whole double below it converts exactly.
            if (value < -9223372036854775808.0 || value >= 9223372036854775808.0) return false;
            out = static_cast<std::int64_t>(value);
        }
        // The output may already be set when the range check fails, so callers must not use it
        // after a false answer.
        return out >= low && out <= high;
    }

    /// The common element of a timestamps array, written compactly with its keys in the usual order.
    /// Anything else leaves the position unchanged and answers false, for the general path to read.
    bool readCompactTimestamps(Snapshot::Timestamps& out) {
        // White space is not skipped here, so the caller must already have moved the cursor to the
        // opening brace.
        const char* start = p_;
        if (takeText("{\"modified\":") && takePlainInt32(out.modified) && takeText(",\"oldest\":") &&
            takePlainInt32(out.oldest) && takeText(",\"created\":") && takePlainInt32(out.created) && takeText("}")) {
            return true;
        }
        // Some fields of the output may have been set by now. That does no harm, because the
        // general path succeeds only after reading all three again.
        p_ = start;
        return false;
    }

    std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }
    const char* position() const { return p_; }
    // Takes only a position obtained earlier from this same reader, since it is not checked.
    void rewind(const char* position) { p_ = position; }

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
        // The key scratch is overwritten by each following key, so a callback that reads a nested
        // object must pass a different string for it. A key that occurs twice is handed over
        // twice.
        if (!take('{')) return false;
        if (take('}')) return true;
        do {
            // After a comma another key is required, so a trailing comma, as in {"a":1,}, fails
            // here.
            if (!readString(keyScratch) || !take(':')) return false;
            if (!onMember(keyScratch)) return false;
        } while (take(','));
        return take('}');
    }

    /// Reads `[ value, ... ]`, calling `onElement` for each element, which must consume it.
    template <class OnElement> bool readArray(const OnElement& onElement) {
        // A trailing comma is refused as long as the callback insists on a value, because it is
        // then called with the cursor on the closing bracket.
        if (!take('[')) return false;
        if (take(']')) return true;
        do {
            if (!onElement()) return false;
        } while (take(','));
        return take(']');
    }

    /// Checks and passes over any one value, nesting followed on an explicit stack.
    bool skipValue() {
        // Holding the nesting here instead of recursing keeps deep input from using up the call
        // stack. For {"a":[1]} the stack grows to "{[", the 1 ends a value, and the two closing
        // characters empty it again, which ends the skip.
        std::string open;  // '{' or '[' per level
        std::string scratch;
        while (true) {
            // A value starts here.
            switch (peek()) {
                case '{':
                    ++p_;
                    // An empty container is a finished value, so break goes on to the closing loop
                    // below. A container with content uses continue instead, to start on the value
                    // inside it.
                    if (take('}')) break;
                    // Up to 512 containers may be open at once, and a further one with content
                    // fails. Empty ones are not pushed and so do not count.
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
                    // In an object the next value comes only after its key and colon, so both are
                    // consumed before going back to read a value. In an array the value follows
                    // the comma directly.
                    if (open.back() == '{' && (!readString(scratch) || !take(':'))) return false;
                    break;
                }
                // The innermost open container decides which closing character is accepted, so
                // mismatched pairs such as [1} are refused.
                if (!take(open.back() == '{' ? '}' : ']')) return false;
                open.pop_back();
            }
        }
    }

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // Matches at the cursor exactly, without skipping white space, unlike takeLiteral. The compact
    // path relies on that to reject spaced text.
    bool takeText(std::string_view text) {
        if (static_cast<std::size_t>(end_ - p_) < text.size() || std::string_view(p_, text.size()) != text) return false;
        p_ += text.size();
        return true;
    }

    /// An integer without fraction or exponent, in the JSON grammar, within 32 bits.
    bool takePlainInt32(std::int32_t& out) {
        // Works on a copy of the cursor and stores it back only on success, so a failure consumes
        // nothing.
        const char* p = p_;
        bool negative = false;
        if (p != end_ && *p == '-') {
            negative = true;
            ++p;
        }
        if (p == end_ || !isDigit(*p)) return false;
        std::int64_t value = 0;
        const char* digits = p;
        while (p != end_ && isDigit(*p)) {
            value = value * 10 + (*p - '0');
            // One past the largest positive value is let through for now, because 2147483648 with
            // a minus sign is the smallest 32-bit integer. Stopping here also keeps the 64-bit sum
            // from overflowing on a long run of digits.
            if (value > std::int64_t{INT32_MAX} + 1) return false;
            ++p;
        }
        // A lone 0 is fine, but 01 is not a JSON number.
        if (*digits == '0' && p - digits > 1) return false;
        // A number such as 1e3 may still be a whole one, so it is left to the general path.
        if (p != end_ && (*p == '.' || *p == 'e' || *p == 'E')) return false;
        value = negative ? -value : value;
        // Refuses 2147483648 without a minus sign, which the check in the loop let pass.
        if (value > INT32_MAX) return false;
        out = static_cast<std::int32_t>(value);
        p_ = p;
        return true;
    }

    bool takeLiteral(std::string_view literal) {
        skipSpace();
        if (static_cast<std::size_t>(end_ - p_) < literal.size() || std::string_view(p_, literal.size()) != literal) {
            return false;
        }
        p_ += literal.size();
        return true;
    }

    bool readHex4(std::uint32_t& out) {
        // Exactly four digits are needed, so the length is checked once and the loop can read
        // without further checks.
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

    // Encodes a code point as one to four UTF-8 bytes, six bits to each continuation byte: U+20AC
    // becomes E2 82 AC. It does not check for surrogates or values past U+10FFFF, which readString
    // has already ruled out.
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
        // The caller has already seen a byte of 0x80 or more at the cursor, so reading the first
        // one needs no end check.
        const auto b0 = static_cast<unsigned char>(p_[0]);
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
        // C0 and C1 are left out because they could only start overlong forms of ASCII characters.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            // After E0 a second byte below A0 would encode a value that fits in two bytes, and
            // after ED one above 9F would encode a surrogate.
            if (b0 == 0xE0) low = 0xA0;
            if (b0 == 0xED) high = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            // After F0 a second byte below 90 would be overlong, and after F4 one above 8F would
            // pass U+10FFFF.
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

    // The next unread character. It never passes end_, and both point into the caller's text.
    const char* p_;
    const char* end_;
};

/// Reads an optional value: null leaves `out` absent.
template <class T, class ReadValue> bool readOptional(Reader& reader, std::optional<T>& out, const ReadValue& readValue) {
    if (reader.takeNull()) {
        out.reset();
        return true;
    }
    // The value is read into a fresh object and moved over only when complete, so a failed read
    // leaves the output as it was. When a key occurs twice the later value replaces the earlier
    // one, and lists are not joined.
    T value{};
    if (!readValue(value)) return false;
    out = std::move(value);
    return true;
}

// The general path for one element, which allows white space, any key order and unknown keys. The
// key scratch must not be the one the enclosing object is using.
bool readTimestamps(Reader& reader, std::string& keyScratch, Snapshot::Timestamps& out) {
    // All three keys are required; a null fails to read as a number, which is what an absent key gives.
    bool hasModified = false, hasOldest = false, hasCreated = false;
    const bool read = reader.readObject(keyScratch, [&](const std::string& key) {
        // The assignment is also the result, so a failed read both leaves the flag false and stops
        // the object.
        if (key == "modified") return hasModified = reader.readInt32(out.modified);
        if (key == "oldest") return hasOldest = reader.readInt32(out.oldest);
        if (key == "created") return hasCreated = reader.readInt32(out.created);
        return reader.skipValue();
    });
    return read && hasModified && hasOldest && hasCreated;
}

}  // namespace

// The list written is the one passed as an argument; the header's own timestamps are not looked
// at.
bool SnapshotHeaderJSON::append(const Snapshot::Header& header, std::optional<std::span<const Snapshot::Timestamps>> timestamps,
                                std::vector<std::uint8_t>& out) {
    // JSON has no form for infinity or NaN. The check comes before the first byte is written, so
    // on failure the buffer is unchanged.
    if (!std::isfinite(header.date.secondsSinceReferenceDate)) return false;
    Writer w(out);
    w.push('{');
    w.key("date");
    char buffer[32];
    // Without a precision, to_chars gives the shortest digits that read back as the same double.
    // That is at most 24 characters, as in -1.7976931348623157e+308, so the buffer is large
    // enough.
    const auto printed = std::to_chars(buffer, buffer + sizeof buffer, header.date.secondsSinceReferenceDate);
    w.append(std::string_view(buffer, static_cast<std::size_t>(printed.ptr - buffer)));
    w.key("detail");
    w.integer(static_cast<std::int64_t>(header.detail));
    w.key("threshold");
    w.integer(header.threshold);
    w.key("rootPath");
    w.string(header.rootPath);
    // Absent values are left out, not written as null. Decoding treats both the same.
    if (header.volumeTotal) {
        w.key("volumeTotal");
        w.integer(*header.volumeTotal);
    }
    if (header.volumeAvailable) {
        w.key("volumeAvailable");
        w.integer(*header.volumeAvailable);
    }
    w.key("nodeCount");
    w.integer(header.nodeCount);
    w.key("dayOrigin");
    w.integer(header.dayOrigin);
    w.key("hasColors");
    w.append(header.hasColors ? "true" : "false");
    // Written only when true, since decoding takes a missing key as false.
    if (header.countsFolderBlocks) {
        w.key("folderBlocks");
        w.append("true");
    }
    // A list that is present but empty is written as [], so it stays distinct from an absent one
    // after decoding.
    if (header.restDays) {
        w.key("restDays");
        w.push('[');
        for (std::size_t i = 0; i < header.restDays->size(); ++i) {
            if (i > 0) w.push(',');
            w.integer((*header.restDays)[i]);
        }
        w.push(']');
    }
    if (header.coverage) {
        w.key("coverage");
        w.push('[');
        for (std::size_t i = 0; i < header.coverage->size(); ++i) {
            if (i > 0) w.push(',');
            w.string((*header.coverage)[i]);
        }
        w.push(']');
    }
    if (timestamps) {
        w.key("timestamps");
        w.timestamps(*timestamps);
    }
    w.push('}');
    return true;
}

std::optional<std::string> SnapshotHeaderJSON::encode(const Snapshot::Header& header) {
    std::vector<std::uint8_t> out;
    std::optional<std::span<const Snapshot::Timestamps>> timestamps;
    // The span only borrows the header's list, which outlives the call to append.
    if (header.timestamps) timestamps = std::span<const Snapshot::Timestamps>(*header.timestamps);
    if (!append(header, timestamps, out)) return std::nullopt;
    return std::string(out.begin(), out.end());
}

namespace {

/// What a string of `length` bytes takes: the object, and its own allocation when the text does not fit in
/// the object's room (a copy allocates the length and its terminator).
std::uint64_t stringBytes(std::size_t length) {
    // The capacity of an empty string is the room inside the object itself. Where that is 15 and
    // the object takes 32 bytes, 15 characters count as 32 bytes and 16 as 32 + 17 = 49.
    static const std::size_t inlineRoom = std::string().capacity();
    return sizeof(std::string) + (length > inlineRoom ? length + 1 : 0);
}

/// The length of the string as the header holds it: as written, each invalid sequence replaced.
std::size_t writtenLength(std::string_view text) { return isValidUTF8(text) ? text.size() : decodeUTF8(text).size(); }

}  // namespace

// The last two arguments are element counts, not bytes, so the figure can be had without building
// a header.
std::uint64_t SnapshotHeaderJSON::memoryBytes(std::string_view rootPath, std::span<const std::string> coverage,
                                              std::size_t restDays, std::size_t timestamps) {
    // A replaced sequence can change the length of a text, so the length after replacement is what
    // counts.
    std::uint64_t bytes = stringBytes(writtenLength(rootPath));
    for (const std::string& root : coverage) bytes += stringBytes(writtenLength(root));
    bytes += std::uint64_t{restDays} * sizeof(std::int32_t);
    return bytes + std::uint64_t{timestamps} * sizeof(Snapshot::Timestamps);
}

std::uint64_t SnapshotHeaderJSON::memoryBytes(const Snapshot::Header& header) {
    // Gives an absent coverage list an empty span of the same type as a present one, so it adds
    // nothing to the sum.
    static const std::vector<std::string> none;
    return memoryBytes(header.rootPath, header.coverage ? std::span(*header.coverage) : std::span(none),
                       header.restDays ? header.restDays->size() : 0,
                       header.timestamps ? header.timestamps->size() : 0);
}

std::optional<Snapshot::Header> SnapshotHeaderJSON::decode(std::string_view text,
                                                           const std::function<bool(std::uint64_t)>& mayTake) {
    Reader reader(text);
    Snapshot::Header header;
    // Required values are collected in optionals, so a missing key can be told apart from a zero
    // or an empty text. A null leaves them absent too.
    std::optional<double> date;
    std::optional<std::int64_t> detail, threshold, nodeCount;
    std::optional<std::int32_t> dayOrigin;
    std::optional<std::string> rootPath;
    std::optional<bool> hasColors;
    std::optional<bool> folderBlocks;
    std::string keyScratch, innerKeyScratch, valueScratch;
    // What the lists read so far take; a key given twice counts twice, which no writer does.
    std::uint64_t taken = 0;
    // The callback receives the total so far, not the latest addition, and false from it ends the
    // decoding. An empty callback means no limit.
    const auto take = [&](std::uint64_t bytes) {
        taken += bytes;
        return !mayTake || mayTake(taken);
    };
    // While a list is counted, now and then: a list far beyond the budget is refused without reading it all.
    constexpr std::size_t countingStride = 1 << 16;
    // The bytes are those of the current list alone and are not added to the total here; take does
    // that once the count is final. A list of rest days first asks at 65536 elements, with 262144
    // bytes on top of the total.
    const auto mayStillTake = [&](std::size_t count, std::uint64_t bytes) {
        return count % countingStride != 0 || !mayTake || mayTake(taken + bytes);
    };

    // A list is read through once to count it, then built at its final size: a few bytes of text can stand
    // for an element of tens of bytes, and a list grown as it is read would take up to three times its size
    // at its last move.
    const auto readInt32Array = [&](std::vector<std::int32_t>& values) {
        const char* start = reader.position();
        std::size_t count = 0;
        if (!reader.readArray([&] {
                std::int32_t value = 0;
                ++count;
                return reader.readInt32(value) && mayStillTake(count, std::uint64_t{count} * sizeof(std::int32_t));
            })) {
            return false;
        }
        // The budget is asked after counting and before reserving, so a refused list has allocated
        // nothing.
        if (!take(std::uint64_t{count} * sizeof(std::int32_t))) return false;
        // The second pass starts at the same bracket and reads the same text, so it finds exactly
        // as many elements as were reserved.
        reader.rewind(start);
        values.reserve(count);
        return reader.readArray([&] {
            std::int32_t value = 0;
            if (!reader.readInt32(value)) return false;
            values.push_back(value);
            return true;
        });
    };
    const auto readStringArray = [&](std::vector<std::string>& values) {
        const char* start = reader.position();
        std::size_t count = 0;
        std::uint64_t bytes = 0;
        if (!reader.readArray([&] {
                if (!reader.readString(valueScratch)) return false;
                ++count;
                bytes += stringBytes(valueScratch.size());
                return mayStillTake(count, bytes);
            })) {
            return false;
        }
        if (!take(bytes)) return false;
        reader.rewind(start);
        values.reserve(count);
        return reader.readArray([&] {
            if (!reader.readString(valueScratch)) return false;
            // Copying gives each element storage for its own text, in line with the bytes counted
            // above. Moving the scratch would hand over whatever spare room it had gathered.
            values.emplace_back(valueScratch);
            return true;
        });
    };
    const auto readTimestampArray = [&](std::vector<Snapshot::Timestamps>& values) {
        // Room for as many elements as the text could hold (37 characters each at least): only the pages
        // written are ever used, and the room follows the text, not a claimed count.
        const std::size_t room = reader.remaining() / 37;
        if (!take(std::uint64_t{room} * sizeof(Snapshot::Timestamps))) return false;
        values.reserve(room);
        return reader.readArray([&] {
            Snapshot::Timestamps value;
            // Looking ahead skips the white space before the element, which the compact reader
            // would not accept. If that reader fails, the cursor is back at the brace for the
            // general path.
            if (reader.peek() == '{' && reader.readCompactTimestamps(value)) {
                values.push_back(value);
                return true;
            }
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
        if (key == "folderBlocks") return readOptional(reader, folderBlocks, [&](bool& v) { return reader.readBool(v); });
        if (key == "restDays") return readOptional(reader, header.restDays, readInt32Array);
        if (key == "coverage") return readOptional(reader, header.coverage, readStringArray);
        if (key == "timestamps") return readOptional(reader, header.timestamps, readTimestampArray);
        // Unknown keys are passed over, but their values must still be well-formed JSON.
        return reader.skipValue();
    });
    // Only white space may follow the object.
    if (!read || !reader.atEnd()) return std::nullopt;
    if (!date || !detail || !threshold || !rootPath || !nodeCount || !dayOrigin || !hasColors) return std::nullopt;
    // Only the folders level of detail is accepted, though append writes whatever level the header
    // has.
    if (*detail != static_cast<std::int64_t>(SnapshotDetail::folders)) return std::nullopt;

    header.date = Date{*date};
    header.detail = SnapshotDetail::folders;
    header.threshold = *threshold;
    header.rootPath = std::move(*rootPath);
    header.nodeCount = *nodeCount;
    header.dayOrigin = *dayOrigin;
    header.hasColors = *hasColors;
    header.countsFolderBlocks = folderBlocks.value_or(false);
    return header;
}

}  // namespace sablemere
