/*
 * Turns the text of a mountinfo file into entries and finds the one that holds a given path. A
 * lookup first examines the path with statx, then reads and parses the whole file and matches the
 * two by mount ID, or by device numbers and path when the kernel gives no ID. Nothing is kept
 * between calls, so each answer is a copy reflecting the file as just read. Failures come back as
 * no entry or an empty list.
 */
#include "SablemereCore/Platform/MountTable.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <charconv>

#include "SablemereCore/Platform/AtomicFile.hpp"
#include "SablemereCore/Platform/RealPath.hpp"

namespace sablemere {

namespace {

// mountinfo is a few kilobytes; a cap keeps a strange /proc from costing much.
constexpr std::size_t maximumMountInfoBytes = 16 * 1024 * 1024;

// The fields are views into `line`, so its text must outlive them. Runs of spaces yield no empty
// fields.
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start < line.size()) {
        std::size_t end = line.find(' ', start);
        if (end == std::string_view::npos) end = line.size();
        if (end > start) fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

// The number must fill the whole field: "12a" fails, though `value` then already holds 12, so
// callers must discard it on false.
template <class Number> bool parseNumber(std::string_view text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// Compares whole items between commas, so "ro" is not found in "errors=remount-ro".
bool hasOption(std::string_view options, std::string_view wanted) {
    std::size_t start = 0;
    while (start <= options.size()) {
        std::size_t end = options.find(',', start);
        if (end == std::string_view::npos) end = options.size();
        if (options.substr(start, end - start) == wanted) return true;
        start = end + 1;
    }
    return false;
}

// The character after the prefix must be a slash, or "/mnt/data2" would count as inside
// "/mnt/data". The root is handled apart because its own slash is already the last character of
// the prefix.
bool isPathInside(std::string_view path, std::string_view mountPoint) {
    if (mountPoint == "/") return path.starts_with('/');
    return path == mountPoint || (path.starts_with(mountPoint) && path.size() > mountPoint.size() &&
                                  path[mountPoint.size()] == '/');
}

}  // namespace

bool MountEntry::isReadOnly() const { return hasOption(mountOptions, "ro") || hasOption(superOptions, "ro"); }

std::string decodeMountInfoField(std::string_view field) {
    std::string decoded;
    decoded.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
            if (isOctal(field[i + 1]) && isOctal(field[i + 2]) && isOctal(field[i + 3])) {
                // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space. Three octal digits reach 511, so
                // a value beyond one byte is left as written.
                const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
                if (value <= 0xFF) {
                    decoded.push_back(static_cast<char>(value));
                    // Skips the three digits; the loop's own increment passes the backslash.
                    i += 3;
                    continue;
                }
            }
        }
        decoded.push_back(field[i]);
    }
    return decoded;
}

std::vector<MountEntry> parseMountInfo(std::string_view text) {
    std::vector<MountEntry> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const auto fields = splitFields(text.substr(start, end - start));
        // Moved on before any check, so that a `continue` on a malformed line goes to the next
        // line instead of repeating this one.
        start = end + 1;
        // id parent major:minor root mount-point options [optional fields...] - type source super-options
        std::size_t separator = 6;
        while (separator < fields.size() && fields[separator] != "-") ++separator;
        // Type and source must follow the "-". This also drops lines without a separator and
        // guarantees that fields 0 to 5, read below, exist.
        if (separator + 2 >= fields.size()) continue;
        MountEntry entry;
        const std::string_view device = fields[2];
        const auto colon = device.find(':');
        if (!parseNumber(fields[0], entry.mountID) || !parseNumber(fields[1], entry.parentID) ||
            colon == std::string_view::npos || !parseNumber(device.substr(0, colon), entry.deviceMajor) ||
            !parseNumber(device.substr(colon + 1), entry.deviceMinor)) {
            continue;
        }
        entry.root = decodeMountInfoField(fields[3]);
        entry.mountPoint = decodeMountInfoField(fields[4]);
        entry.mountOptions = std::string(fields[5]);
        entry.fileSystemType = decodeMountInfoField(fields[separator + 1]);
        entry.source = decodeMountInfoField(fields[separator + 2]);
        // Super options may be absent; the entry is then kept with an empty string.
        if (separator + 3 < fields.size()) entry.superOptions = std::string(fields[separator + 3]);
        entries.push_back(std::move(entry));
    }
    return entries;
}

SystemMountTable::SystemMountTable(std::filesystem::path mountInfoFile) : mountInfoFile_(std::move(mountInfoFile)) {}

std::optional<MountEntry> SystemMountTable::mountHolding(std::string_view path) const {
    // An embedded NUL would cut the path short in `c_str()`, and statx would examine a different
    // one.
    if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string terminated(path);
    struct statx status{};
    if (::statx(AT_FDCWD, terminated.c_str(), AT_STATX_SYNC_AS_STAT, STATX_MNT_ID, &status) != 0) {
        return std::nullopt;
    }
    auto text = readFile(mountInfoFile_, maximumMountInfoBytes);
    if (!text) return std::nullopt;
    const auto entries = parseMountInfo(*text);

    // The mask tells whether the kernel really filled in the mount ID; without the bit the field
    // means nothing.
    if ((status.stx_mask & STATX_MNT_ID) != 0) {
        for (const auto& entry : entries) {
            if (entry.mountID == status.stx_mnt_id) return entry;
        }
        // The ID may be missing if the mounts changed between statx and the read; no guess by path
        // is made then.
        return std::nullopt;
    }
    // Kernels before 5.8 give no mount ID: take the deepest mount of the same device whose mount point
    // holds the resolved path.
    const auto real = resolvedRealPath(terminated);
    if (!real) return std::nullopt;
    const MountEntry* best = nullptr;
    for (const auto& entry : entries) {
        if (entry.deviceMajor != status.stx_dev_major || entry.deviceMinor != status.stx_dev_minor) continue;
        if (!isPathInside(*real, entry.mountPoint)) continue;
        // With equal mount points the later line wins, since a mount stacked on another comes
        // after it.
        if (best == nullptr || entry.mountPoint.size() >= best->mountPoint.size()) best = &entry;
    }
    if (best == nullptr) return std::nullopt;
    return *best;
}

std::vector<MountEntry> SystemMountTable::entries() const {
    const auto text = readFile(mountInfoFile_, maximumMountInfoBytes);
    if (!text) return {};
    return parseMountInfo(*text);
}

const MountTable& systemMountTable() {
    static const SystemMountTable table;
    return table;
}

}  // namespace sablemere
