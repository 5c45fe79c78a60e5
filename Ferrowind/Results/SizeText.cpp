#include "Ferrowind/Results/SizeText.hpp"

namespace ferrowind {

using sablemere::NodeFlags;
using sablemere::NodeKind;

namespace {

constexpr const char* dash = "\u2014";

bool unreadAndEmpty(std::int64_t bytes, NodeFlags status) {
    return bytes == 0 && status.contains(NodeFlags::contentsUnread);
}

}  // namespace

std::string sizeText(std::int64_t bytes, NodeFlags status, NodeKind kind, const sablemere::NumberLocale& locale) {
    if (kind == NodeKind::mountPoint) return dash;
    if (status.contains(NodeFlags::allocatedUnknown)) return localized("Unknown");
    if (unreadAndEmpty(bytes, status)) return dash;
    if (status.contains(NodeFlags::contentsUnread)) {
        return localized("\u2265 %1", {sablemere::ByteFormat::string(bytes, locale)});
    }
    return sablemere::ByteFormat::string(bytes, locale);
}

std::string lowerBoundSizeText(std::int64_t bytes, NodeFlags status, const sablemere::NumberLocale& locale) {
    if (unreadAndEmpty(bytes, status)) return localized("Not read");
    if (status.contains(NodeFlags::contentsUnread)) {
        return localized("at least %1", {sablemere::ByteFormat::string(bytes, locale)});
    }
    return sablemere::ByteFormat::string(bytes, locale);
}

std::string sizeOrStatusText(std::int64_t bytes, NodeFlags status, NodeKind kind,
                             const sablemere::NumberLocale& locale) {
    if (kind == NodeKind::mountPoint) return localized("Not scanned");
    if (status.contains(NodeFlags::allocatedUnknown)) return localized("Unknown size");
    return lowerBoundSizeText(bytes, status, locale);
}

std::string shareSizeText(std::int64_t logicalBytes, NodeFlags status, NodeKind kind,
                          const sablemere::NumberLocale& locale) {
    if (kind == NodeKind::mountPoint) return dash;
    if (status.contains(NodeFlags::logicalUnknown)) return localized("Unknown");
    return lowerBoundSizeText(logicalBytes, status, locale);
}

}  // namespace ferrowind
