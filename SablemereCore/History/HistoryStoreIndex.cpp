// The index and its JSON, loading it, moving a damaged one aside and rebuilding it from the folders.
#include <algorithm>
#include <limits>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "SablemereCore/History/HistoryJSONReader.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/History/StoredSnapshotFile.hpp"
#include "SablemereCore/Platform/Json.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Platform/Saturating.hpp"

namespace sablemere {
namespace {

// 256 * 1,048,576 = 268,435,456 bytes, the limit handed to the reading of "index.json".
constexpr std::size_t largestIndexBytes = std::size_t{256} << 20;
constexpr std::size_t largestSourceFileBytes = std::size_t{1} << 20;
constexpr std::string_view currentFileName = "current.snap";
constexpr std::string_view snapSuffix = ".snap";

// Lower-case digits do not pass, so a folder name has a single accepted spelling.
bool isUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// The id decides between equal dates, so the order does not depend on how the files were listed.
bool entryOrder(const HistoryEntry& a, const HistoryEntry& b) {
    if (a.date != b.date) return a.date < b.date;
    return a.id < b.id;
}

/// The id of a dated file: only "<n>.snap" with n written canonically (digits, no sign, no leading zero,
/// at least 1) names one, so two files never claim the same id by spelling it differently.
std::optional<std::int64_t> datedFileID(std::string_view name) {
    if (!name.ends_with(snapSuffix)) return std::nullopt;
    const std::string_view digits = name.substr(0, name.size() - snapSuffix.size());
    // Refuses a bare ".snap", "0.snap" and "007.snap".
    if (digits.empty() || digits.front() == '0') return std::nullopt;
    std::int64_t id = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        // Checked before the multiplication, as signed overflow is undefined. With id at
        // 922337203685477580, a next digit of 7 passes, since (max - 7) / 10 is that same number,
        // while 8 lowers the bound by one and is refused.
        if (id > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10) return std::nullopt;
        id = id * 10 + (c - '0');
    }
    // The largest id leaves no room for the next one.
    if (id == std::numeric_limits<std::int64_t>::max()) return std::nullopt;
    return id;
}

// Builds an entry from what the file itself tells, or none when it does not read. The id is left
// to the caller. The note and the kept mark are not set here, so a rebuilt index does not bring
// them back.
std::optional<HistoryEntry> entryOfFile(const std::filesystem::path& folder, const std::string& name,
                                        const HistoryFileSystem& fileSystem) {
    // Read alone, outside the process's budget: a file the rebuilt index leaves out is taken for damaged and a
    // later opening deletes it once it reads, so none may be left out for want of room beside what others hold.
    // Each is dropped before the next is read.
    SnapshotReadingBudget alone(SnapshotReadingCost::budget());
    const SnapshotReadingBudget::DroppedAsRead dropped;
    const auto stored =
        StoredSnapshotFile::read(fileSystem, folder / name, Snapshot::Columns::sizes, SnapshotReadingCost::budget(), alone);
    if (!stored) return std::nullopt;
    const Snapshot* snapshot = &stored->snapshot;
    HistoryEntry entry;
    entry.date = snapshot->date();
    entry.total = snapshot->total();
    // A snapshot without volume figures leaves both optionals unset, which is not the same as
    // zero.
    if (snapshot->volume()) {
        entry.volumeTotal = snapshot->volume()->total;
        entry.volumeAvailable = snapshot->volume()->available;
    }
    entry.file = name;
    // The size of the file as read. The clearing of leftovers compares it with a file's size to
    // tell whether that file is the one the entry describes.
    entry.bytes = stored->identity.size;
    return entry;
}

}  // namespace

bool HistoryStore::isSourceFolderName(std::string_view name) {
    // The form is 8-4-4-4-12 upper-case hexadecimal digits, the text of a UUID: 32 digits and 4
    // dashes make 36. No slash or dot can pass, so such a name stays inside the store folder.
    if (name.size() != 36) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? name[i] != '-' : !isUpperHex(name[i])) return false;
    }
    return true;
}

// Looser than datedFileID: "007.snap" and numbers too long for an id pass here. It checks only the
// form, which is enough to keep a path in its folder, and says nothing about the id.
bool HistoryStore::isDatedFileName(std::string_view name) {
    if (!name.ends_with(snapSuffix) || name.size() == snapSuffix.size()) return false;
    const std::string_view digits = name.substr(0, name.size() - snapSuffix.size());
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

nlohmann::json HistoryStore::SourceRecord::toJSON() const {
    nlohmann::json list = nlohmann::json::array();
    for (const HistoryEntry& entry : entries) list.push_back(entry.toJSON());
    nlohmann::json object{{"source", source.toJSON()}, {"folder", folder}, {"entries", std::move(list)}};
    // Left out altogether when there is no current entry, not written as null.
    if (current) object["current"] = current->toJSON();
    return object;
}

// Problems are noted in the reader and do not return at once; the check at the end decides, so a
// half-filled record never gets out. The failure text is optional and may be a null pointer.
auto HistoryStore::SourceRecord::fromJSON(const nlohmann::json& value, std::string* failure)
    -> std::optional<SourceRecord> {
    HistoryJSONReader reader(value);
    SourceRecord record;
    std::string why;
    if (const nlohmann::json* source = reader.member("source", true)) {
        if (auto decoded = HistorySource::fromJSON(*source, &why)) {
            record.source = std::move(*decoded);
        } else {
            reader.fail("\"source\": " + why);
        }
    }
    record.folder = reader.string("folder");
    if (const nlohmann::json* entries = reader.member("entries", true)) {
        if (!entries->is_array()) reader.fail("\"entries\" is not a list");
        // The reader's state is part of the condition, so the loop stops at the first bad entry
        // and its number is the one in the message.
        for (std::size_t i = 0; reader.ok() && entries->is_array() && i < entries->size(); ++i) {
            if (auto entry = HistoryEntry::fromJSON((*entries)[i], &why)) {
                record.entries.push_back(std::move(*entry));
            } else {
                reader.fail("entry " + std::to_string(i) + ": " + why);
            }
        }
    }
    // toJSON omits this member when there is no current entry, so its absence must not fail the
    // record.
    if (const nlohmann::json* current = reader.member("current", false)) {
        if (auto entry = HistoryEntry::fromJSON(*current, &why)) {
            record.current = std::move(*entry);
        } else {
            reader.fail("\"current\": " + why);
        }
    }
    if (!reader.ok()) {
        if (failure) *failure = reader.failure();
        return std::nullopt;
    }
    return record;
}

nlohmann::json HistoryStore::Index::toJSON() const {
    nlohmann::json list = nlohmann::json::array();
    for (const SourceRecord& record : sources) list.push_back(record.toJSON());
    return nlohmann::json{{"nextID", nextID}, {"sources", std::move(list)}};
}

// Works in two passes: the first decodes the shape of the document, the second checks rules that
// span records, such as folder names used twice, and sorts the entries. The counter is settled
// last, when the largest id in use is known.
auto HistoryStore::Index::fromJSON(const nlohmann::json& value, std::string* failure) -> std::optional<Index> {
    HistoryJSONReader reader(value);
    Index index;
    index.nextID = reader.int64("nextID");
    std::string why;
    if (const nlohmann::json* sources = reader.member("sources", true)) {
        if (!sources->is_array()) reader.fail("\"sources\" is not a list");
        for (std::size_t i = 0; reader.ok() && sources->is_array() && i < sources->size(); ++i) {
            if (auto record = SourceRecord::fromJSON((*sources)[i], &why)) {
                index.sources.push_back(std::move(*record));
            } else {
                reader.fail("source " + std::to_string(i) + ": " + why);
            }
        }
    }

    // The names become paths of files that are read and deleted: nothing may lead out of the store folder,
    // and no two entries may share a file, or deleting one would take the other's.
    std::unordered_set<std::string> folders;
    // Starting from 0 makes the counter at least 1, even for an index without entries.
    std::int64_t largestID = 0;
    for (std::size_t i = 0; reader.ok() && i < index.sources.size(); ++i) {
        SourceRecord& record = index.sources[i];
        const std::string where = "source " + std::to_string(i);
        if (!isSourceFolderName(record.folder)) {
            reader.fail(where + ": the folder is not a source folder's name");
            break;
        }
        if (!folders.insert(record.folder).second) {
            reader.fail(where + ": the folder is named twice");
            break;
        }
        if (record.current) {
            if (record.current->file != currentFileName) {
                reader.fail(where + ": the current entry's file is not \"current.snap\"");
                break;
            }
            largestID = std::max(largestID, record.current->id);
        }
        // The views point into the entries' own strings. The set must not be used after the sort
        // below, which moves those strings about.
        std::unordered_set<std::string_view> files;
        for (const HistoryEntry& entry : record.entries) {
            // The break leaves only this inner loop; the outer one ends because the reader is no
            // longer ok.
            if (!isDatedFileName(entry.file)) {
                reader.fail(where + ": a dated entry's file is not a dated snapshot's name");
                break;
            }
            if (!files.insert(entry.file).second) {
                reader.fail(where + ": a dated file is named twice");
                break;
            }
            largestID = std::max(largestID, entry.id);
        }
        // The order in the document is not relied on: entries are put by date, then id, as a
        // rebuild does too.
        std::stable_sort(record.entries.begin(), record.entries.end(), entryOrder);
    }
    // Has to come before the counter is raised, where adding 1 to the largest value would
    // overflow.
    if (reader.ok() && largestID == std::numeric_limits<std::int64_t>::max()) reader.fail("no id is left to hand out");
    if (!reader.ok()) {
        if (failure) *failure = reader.failure();
        return std::nullopt;
    }
    // A hand-edited counter below the ids in use would hand out names that files already have.
    index.nextID = std::max(index.nextID, largestID + 1);
    return index;
}

// A file that cannot be read leads straight to a rebuild and is left where it is. One that reads
// but does not parse, or breaks a rule of the index, is first moved aside under a new name and
// then replaced by a rebuilt index in memory.
auto HistoryStore::loadIndex(const std::filesystem::path& directory, Date date, const HistoryFileSystem& fileSystem)
    -> Index {
    const std::filesystem::path file = directory / "index.json";
    const auto bytes = fileSystem.readFile(file, largestIndexBytes);
    if (!bytes) return rebuildIndex(directory, fileSystem);

    // Filled by whichever step refuses, the parser or the index's own checks, and used in the log
    // line below.
    std::string why;
    const auto parsed = parseJSON(*bytes);
    if (parsed) {
        if (auto index = Index::fromJSON(*parsed, &why)) return std::move(*index);
    } else {
        why = parsed.error();
    }
    // The given date in whole seconds makes the name. A file already there under that name is not
    // overwritten; the move fails instead.
    const std::string aside = "index.damaged-" + std::to_string(clampedInt64(date.unixSeconds())) + ".json";
    // A failed move is only logged: the store still opens with a rebuilt index.
    if (auto moved = fileSystem.moveWithoutReplacing(file, directory / aside); !moved) {
        log(LogCategory::history, LogLevel::error, "could not move the damaged index aside: " + moved.error().underlying);
    }
    log(LogCategory::history, LogLevel::notice, "the index was damaged (" + why + "); rebuilt from the folders");
    return rebuildIndex(directory, fileSystem);
}

// Each folder's "source.json" gives the source, each dated file's name gives an id, and the
// snapshots give the rest. Ids that repeat, and those of current snapshots, are handed out only
// after all folders have been walked. The result is returned, not written.
auto HistoryStore::rebuildIndex(const std::filesystem::path& directory, const HistoryFileSystem& fileSystem)
    -> Index {
    // A folder that cannot be listed counts as empty. The sort makes the outcome independent of
    // the listing order, and so settles which of two folders with equal ids keeps them: the one
    // whose name comes first.
    std::vector<std::string> names = fileSystem.listNames(directory).value_or(std::vector<std::string>{});
    // Byte order of UTF-8 is code-point order.
    std::stable_sort(names.begin(), names.end());

    Index index;
    // Positions rather than pointers, as the vectors they refer to still grow while the folders
    // are walked.
    struct Renumbered {
        std::size_t record;
        std::size_t entry;
    };
    std::vector<Renumbered> duplicates;
    // Held back until the counter stands above every numbered file, because "current.snap" carries
    // no id in its name.
    std::vector<std::pair<std::size_t, HistoryEntry>> currents;
    std::unordered_set<std::int64_t> seenIDs;

    for (const std::string& name : names) {
        // Only folders the store itself names: any other name would fail the index when read back.
        if (!isSourceFolderName(name)) continue;
        const std::filesystem::path folder = directory / name;
        // Only this file tells which source the folder belongs to. Without a readable one the
        // folder is passed over, but nothing in it is touched.
        const auto sourceBytes = fileSystem.readFile(folder / "source.json", largestSourceFileBytes);
        if (!sourceBytes) continue;
        const auto sourceJSON = parseJSON(*sourceBytes);
        if (!sourceJSON) continue;
        auto source = HistorySource::fromJSON(*sourceJSON);
        if (!source) continue;

        SourceRecord record{std::move(*source), name, {}, std::nullopt};
        std::optional<HistoryEntry> current;
        for (const std::string& file : fileSystem.listNames(folder).value_or(std::vector<std::string>{})) {
            if (!std::string_view(file).ends_with(snapSuffix)) continue;
            const auto leftOut = [&] {
                log(LogCategory::history, LogLevel::error,
                    "the rebuilt index leaves out " + name + "/" + file + ", which could not be read");
            };
            // Tested before the number is parsed, since this name has none and would be skipped as
            // foreign.
            if (file == currentFileName) {
                if (auto entry = entryOfFile(folder, file, fileSystem)) {
                    current = std::move(*entry);
                } else {
                    leftOut();
                }
                continue;
            }
            // Never the largest 64-bit value, which datedFileID refuses, so adding 1 below cannot
            // overflow.
            const auto id = datedFileID(file);
            if (!id) continue;
            // Above a file left out too: no save may write a new snapshot under its name.
            index.nextID = std::max(index.nextID, *id + 1);
            auto entry = entryOfFile(folder, file, fileSystem);
            if (!entry) {
                leftOut();
                continue;
            }
            entry->id = *id;
            record.entries.push_back(std::move(*entry));
        }
        // Sorted before duplicates are noted, as those are remembered by their position in the
        // sorted list.
        std::stable_sort(record.entries.begin(), record.entries.end(), entryOrder);
        // The position the record will have once it is appended at the end of this round.
        const std::size_t position = index.sources.size();
        for (std::size_t i = 0; i < record.entries.size(); ++i) {
            // A folder copied beside its original repeats its ids; the copy's entries get fresh ones below.
            if (!seenIDs.insert(record.entries[i].id).second) duplicates.push_back({position, i});
        }
        if (current) currents.emplace_back(position, std::move(*current));
        index.sources.push_back(std::move(record));
    }

    // Only files numbered at the very end of the id range could exhaust it; their entries are left out.
    constexpr std::int64_t noID = std::numeric_limits<std::int64_t>::min();
    // Hands out the counter and advances it, or gives noID when the range is used up. No file name
    // can yield noID, as the ids read from names are at least 1.
    const auto takeID = [&index]() {
        return index.nextID == std::numeric_limits<std::int64_t>::max() ? noID : index.nextID++;
    };
    // All new ids are given before anything is erased; erasing here would shift the positions that
    // later duplicates hold.
    for (const Renumbered& duplicate : duplicates) {
        index.sources[duplicate.record].entries[duplicate.entry].id = takeID();
    }
    // A record with several duplicates comes up several times, which changes nothing after the
    // first. The sort is repeated because a new id can change the order among equal dates.
    for (const Renumbered& duplicate : duplicates) {
        auto& entries = index.sources[duplicate.record].entries;
        std::erase_if(entries, [](const HistoryEntry& entry) { return entry.id == noID; });
        std::stable_sort(entries.begin(), entries.end(), entryOrder);
    }
    // Say the counter stands at 8 after files up to "7.snap", and a copied folder repeats two ids:
    // its entries take 8 and 9, and the first current snapshot takes 10.
    for (auto& [position, entry] : currents) {
        entry.id = takeID();
        if (entry.id != noID) index.sources[position].current = std::move(entry);
    }
    return index;
}

// A rebuild passes over a folder without "source.json", so a missing one is written again. A
// missing folder, or something else in its place, counts as success; only a failed write is an
// error.
auto HistoryStore::writeSourceFileIfMissing(const HistorySource& source, std::string_view folder) const
    -> Result<void> {
    const std::filesystem::path path = directory_ / folder;
    // Anything present under the name is left alone; its content is not looked at.
    if (fileSystem_->status(path / "source.json")) return {};
    const auto status = fileSystem_->status(path);
    if (!status || !status->isDirectory) return {};
    if (auto written = fileSystem_->writeSourceFile(directory_, folder, "source.json", dumpJSON(source.toJSON()));
        !written) {
        return Unexpected{Error{written.error()}};
    }
    return {};
}

}  // namespace sablemere
