// "index.json" written by hand: the index of a store with thousands of entries is written at every change,
// and building a JSON document first costs several times more than writing the text. The layout is the
// one of an indented writer with sorted keys: two spaces per level, one member per line.
#include <charconv>
#include <cmath>

#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace sablemere {
namespace {

// Appends to a single string. The bracket and member helpers share the depth, which sets the
// indent, and a flag that tells whether a comma is due, so callers only state the structure. Every
// value has to follow a member or element call, or commas and lines go wrong.
class IndexText {
public:
    explicit IndexText(std::size_t reserve) { out_.reserve(reserve); }

    // Moves the buffer out, so this is the last call on the object.
    std::string take() { return std::move(out_); }

    void index(const HistoryStore::Index& index) {
        open('{');
        member("nextID");
        integer(index.nextID);
        member("sources");
        // An empty list is written directly, as open and close would put a line break between the
        // brackets.
        if (index.sources.empty()) {
            out_ += "[]";
        } else {
            open('[');
            for (const auto& record : index.sources) {
                element();
                sourceRecord(record);
            }
            close(']');
        }
        close('}');
        out_ += '\n';
    }

private:
    void sourceRecord(const HistoryStore::SourceRecord& record) {
        open('{');
        // The keys go out sorted: current, entries, folder, source. As in toJSON, a missing
        // current entry writes no member.
        if (record.current) {
            member("current");
            entry(*record.current);
        }
        member("entries");
        if (record.entries.empty()) {
            out_ += "[]";
        } else {
            open('[');
            for (const HistoryEntry& e : record.entries) {
                element();
                entry(e);
            }
            close(']');
        }
        member("folder");
        string(record.folder);
        member("source");
        open('{');
        member("path");
        string(record.source.path);
        member("volume");
        string(record.source.volume);
        close('}');
        close('}');
    }

    // Members in the byte order of their keys.
    void entry(const HistoryEntry& e) {
        open('{');
        member("bytes");
        integer(e.bytes);
        member("date");
        number(e.date.secondsSinceReferenceDate);
        member("file");
        string(e.file);
        // An unset optional writes nothing, not null. A new key has to be placed by its bytes
        // among the others, not at the end.
        if (e.hasAllowableIssues) {
            member("hasAllowableIssues");
            boolean(*e.hasAllowableIssues);
        }
        member("id");
        integer(e.id);
        member("isKept");
        boolean(e.isKept);
        if (e.issueCount) {
            member("issueCount");
            integer(*e.issueCount);
        }
        if (e.note) {
            member("note");
            string(*e.note);
        }
        if (e.outOfDate) {
            member("outOfDate");
            boolean(*e.outOfDate);
        }
        if (e.outOfDatePaths) {
            member("outOfDatePaths");
            if (e.outOfDatePaths->empty()) {
                out_ += "[]";
            } else {
                open('[');
                for (const std::string& path : *e.outOfDatePaths) {
                    element();
                    string(path);
                }
                close(']');
            }
        }
        member("total");
        integer(e.total);
        if (e.volumeAvailable) {
            member("volumeAvailable");
            integer(*e.volumeAvailable);
        }
        if (e.volumeTotal) {
            member("volumeTotal");
            integer(*e.volumeTotal);
        }
        close('}');
    }

    void open(char bracket) {
        out_ += bracket;
        ++depth_;
        // The first item after a bracket gets no comma before it.
        first_ = true;
    }
    void close(char bracket) {
        // The depth drops before the line break, so the bracket lines up with the line that opened
        // it. The flag is then cleared, because what was just closed is itself an item of the
        // level around it.
        --depth_;
        newline();
        out_ += bracket;
        first_ = false;
    }
    // The comma goes out ahead of the line break and so ends the previous item's line. A counter
    // of 8 and no sources give "{", then "nextID": 8, with a comma, then "sources": [] without
    // one, then "}".
    void element() {
        if (!first_) out_ += ',';
        first_ = false;
        newline();
    }
    // The key is not escaped, so only plain literals may be passed.
    void member(std::string_view key) {
        element();
        out_ += '"';
        out_ += key;
        out_ += "\": ";
    }
    void newline() {
        out_ += '\n';
        out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
    }

    void integer(std::int64_t value) {
        // The longest value, -9223372036854775808, takes 20 characters.
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        out_.append(buffer, result.ptr);
    }
    void number(double value) {
        // Dates of saved snapshots are finite; JSON has no other numbers.
        if (!std::isfinite(value)) value = 0;
        // The shortest text that reads back as the same double takes at most 24 characters. A
        // whole value such as 12.0 comes out as 12, with no fraction.
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        out_.append(buffer, result.ptr);
    }
    void boolean(bool value) { out_ += value ? "true" : "false"; }

    void string(std::string_view text) {
        // Holds the decoded copy that the view is pointed at next, so it has to live until the
        // loop ends.
        const std::string valid = isValidUTF8(text) ? std::string() : decodeUTF8(text);
        if (!valid.empty()) text = valid;
        out_ += '"';
        for (const char c : text) {
            switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '\b': out_ += "\\b"; break;
            case '\f': out_ += "\\f"; break;
            case '\n': out_ += "\\n"; break;
            case '\r': out_ += "\\r"; break;
            case '\t': out_ += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    static constexpr char hex[] = "0123456789abcdef";
                    out_ += "\\u00";
                    out_ += hex[(c >> 4) & 0xF];
                    out_ += hex[c & 0xF];
                } else {
                    out_ += c;
                }
            }
        }
        out_ += '"';
    }

    std::string out_;
    int depth_ = 0;
    // True right after an opening bracket, false once an item or a closing bracket has been
    // written.
    bool first_ = true;
};

}  // namespace

std::string HistoryStore::Index::indexText() const {
    // Only an estimate to spare reallocations. Each record counts one more than its dated entries,
    // for the current entry and its own members: one source with 9 entries reserves 256 + 10 * 300
    // = 3256 bytes.
    std::size_t entries = 0;
    for (const auto& record : sources) entries += record.entries.size() + 1;
    IndexText text(256 + entries * 300);
    text.index(*this);
    return text.take();
}

}  // namespace sablemere
