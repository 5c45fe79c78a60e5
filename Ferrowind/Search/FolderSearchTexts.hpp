#pragma once
#include <cstdint>
#include <string>

#include "Ferrowind/Search/FolderSearchSession.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"

namespace ferrowind {

/// The words of the folder search panel, chosen by lens and phase.
namespace FolderSearchTexts {

struct EmptyState {
    std::string title;
    std::string detail;
    friend bool operator==(const EmptyState&, const EmptyState&) = default;
};

/// What the panel says while there is nothing to list. `scopeIncomplete`: part of the searched folder was
/// not read; `minimumSize`: the smallest size a ranking lists.
EmptyState emptyState(FolderSearchSession::Lens::Kind lens, FolderSearchSession::Phase phase, bool scopeIncomplete,
                      std::int64_t minimumSize, const sablemere::NumberLocale& locale = currentNumberLocale());

/// The line under the results; `groupTitle` names a group lens's group.
std::string statusLine(const FolderSearchSession::Lens& lens, FolderSearchSession::Phase phase, bool scopeIncomplete,
                       std::int64_t count, const std::string& groupTitle,
                       const sablemere::NumberLocale& locale = currentNumberLocale());

/// The lens control's label: "Largest Folders", or a group's title and " — Largest".
std::string lensTitle(const FolderSearchSession::Lens& lens, const std::string& groupTitle);
std::string lensHelp(const FolderSearchSession::Lens& lens);

}  // namespace FolderSearchTexts

}  // namespace ferrowind
