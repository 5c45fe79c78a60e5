#include <string>
#include <type_traits>

#include "SablemereCore/History/HistoryStore.hpp"

namespace sablemere {

bool HistoryStore::isNoRoom(const Error& error) {
    const auto* decoding = std::get_if<Snapshot::DecodingError>(&error);
    return decoding && decoding->kind == Snapshot::DecodingError::Kind::noRoom;
}

std::string HistoryStore::describe(const Error& error) {
    return std::visit(
        [](const auto& reason) -> std::string {
            using Reason = std::decay_t<decltype(reason)>;
            if constexpr (std::is_same_v<Reason, StoreError>) {
                switch (reason) {
                case StoreError::tooManyKept: return "the place keeps the largest number of snapshots allowed";
                case StoreError::unknownEntry: return "the history holds no such snapshot";
                }
                return "the history refused the change";
            } else if constexpr (std::is_same_v<Reason, PlatformError>) {
                if (reason.message.empty()) return reason.underlying;
                return reason.message + ": " + reason.underlying;
            } else if constexpr (std::is_same_v<Reason, Snapshot::DecodingError>) {
                switch (reason.kind) {
                case Snapshot::DecodingError::Kind::unsupportedVersion:
                    return "the snapshot file has version " + std::to_string(reason.version) +
                           ", which this version of Ferrowind can't read";
                case Snapshot::DecodingError::Kind::notASnapshot: return "the file is not a snapshot";
                case Snapshot::DecodingError::Kind::damaged: return "the snapshot file is damaged";
                case Snapshot::DecodingError::Kind::noRoom:
                    return "reading the snapshot would take more memory than is free beside the snapshots held now";
                }
                return "the snapshot file can't be read";
            } else {
                switch (reason) {
                case Snapshot::EncodingError::dateNotFinite: return "the snapshot's date can't be written";
                case Snapshot::EncodingError::tooLarge: return "the snapshot is too large to be written";
                }
                return "the snapshot can't be written";
            }
        },
        error);
}

}  // namespace sablemere
