#pragma once
#include <string>
#include <string_view>

namespace sablemere {

class Calendar;
class Snapshot;
class SnapshotComparison;

/// Snapshots and comparisons as plain text to paste anywhere or split in a script: a header line
/// beginning "# Ferrowind: ", then one tab-separated line per item with sizes in whole MB.
/// Dates are written "yyyy-MM-dd HH:mm" in the calendar's time zone (the application passes the system's).
namespace SnapshotText {

/// The folder at `relativePath` and everything below it, largest first. `label` names the scanned source.
std::string listing(const Snapshot& snapshot, std::string_view relativePath, std::string_view label,
                    const Calendar& calendar);
std::string listing(const Snapshot& snapshot, std::string_view relativePath, std::string_view label);

/// The changes at and inside the folder at `relativePath`, in the comparison's order.
std::string changes(const SnapshotComparison& comparison, std::string_view relativePath, std::string_view label,
                    const Calendar& calendar);
std::string changes(const SnapshotComparison& comparison, std::string_view relativePath, std::string_view label);

/// Whole megabytes of 1000000 bytes, rounded half up; a negative count is 0.
std::string megabytes(std::int64_t bytes);

}  // namespace SnapshotText

}  // namespace sablemere
