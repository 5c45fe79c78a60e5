/*
 * Reduces a scanned place to a volume key and a path below that volume's mount point, carries the
 * pair through JSON and back, and compares and hashes it by both strings.
 */
#include "SablemereCore/History/HistorySource.hpp"

#include <nlohmann/json.hpp>

#include "SablemereCore/History/HistoryJSONReader.hpp"
#include "SablemereCore/History/VolumeKey.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/ScanScope.hpp"

namespace sablemere {

HistorySource HistorySource::of(const ScanScope& scope) { return of(scope, volumeKey(scope.mount)); }

HistorySource HistorySource::of(const ScanScope& scope, std::string volumeKey) {
    const std::string& mountPoint = scope.mount.mountPoint;
    const std::string root = scope.scanRoot.fileSystemPath();
    HistorySource source{std::move(volumeKey), {}};
    if (root == mountPoint) return source;
    // The closing slash keeps "/mnt/data2" from passing as a place on "/mnt/data"; "/" has its
    // own, and a second would match no ordinary path. "/mnt/data/a/b" on "/mnt/data" gives "a/b".
    const std::string prefix = mountPoint == "/" ? std::string("/") : mountPoint + "/";
    if (root.starts_with(prefix)) {
        source.path = root.substr(prefix.size());
    } else {
        // A root that does not lie under the mount point keeps its whole path, less the leading
        // slashes.
        const auto first = root.find_first_not_of('/');
        source.path = first == std::string::npos ? std::string() : root.substr(first);
    }
    return source;
}

nlohmann::json HistorySource::toJSON() const { return nlohmann::json{{"volume", volume}, {"path", path}}; }

std::optional<HistorySource> HistorySource::fromJSON(const nlohmann::json& value, std::string* failure) {
    HistoryJSONReader reader(value);
    HistorySource source;
    source.volume = reader.string("volume");
    source.path = reader.string("path");
    // One check after both reads covers a failure in either field.
    if (!reader.ok()) {
        if (failure) *failure = reader.failure();
        return std::nullopt;
    }
    return source;
}

bool operator==(const HistorySource& a, const HistorySource& b) {
    // Byte for byte: two folders whose names differ only in normalisation are two places on Linux.
    return a.volume == b.volume && a.path == b.path;
}

}  // namespace sablemere

std::size_t std::hash<sablemere::HistorySource>::operator()(const sablemere::HistorySource& source) const {
    const std::size_t volume = std::hash<std::string>{}(source.volume);
    const std::size_t path = std::hash<std::string>{}(source.path);
    // The shifts make the mix depend on order: a plain XOR would give zero whenever both strings
    // are equal.
    return volume ^ (path + 0x9e3779b97f4a7c15ULL + (volume << 6) + (volume >> 2));
}
