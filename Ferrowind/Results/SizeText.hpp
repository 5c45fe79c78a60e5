#pragma once
#include <cstdint>
#include <string>

#include "Ferrowind/Platform/LocalizedText.hpp"
#include "SablemereCore/Scan/NodeFlags.hpp"
#include "SablemereCore/Scan/NodeKind.hpp"

namespace ferrowind {

// An item's size in words: the byte-count text, or what is uncertain about it. A caller that writes many
// rows passes the locale it took once.

/// Whether the allocated size is only a lower bound: something in it was not read.
bool isLowerBound(sablemere::NodeFlags status);
/// Whether `sizeText` writes the size with "≥", so that a note on the mark is shown only beside one.
bool carriesLowerBoundMark(std::int64_t bytes, sablemere::NodeFlags status, sablemere::NodeKind kind);
/// The size in tables, cells, the inspector and the rail: "—" for another volume, "≥ 1.20 GB" for a
/// size only known as a lower bound.
std::string sizeText(std::int64_t bytes, sablemere::NodeFlags status, sablemere::NodeKind kind,
                     const sablemere::NumberLocale& locale = currentNumberLocale());
/// The byte-count text, "Not read", or the text with "at least " in front.
std::string lowerBoundSizeText(std::int64_t bytes, sablemere::NodeFlags status,
                               const sablemere::NumberLocale& locale = currentNumberLocale());
/// The allocated size, or why there is none.
std::string sizeOrStatusText(std::int64_t bytes, sablemere::NodeFlags status, sablemere::NodeKind kind,
                             const sablemere::NumberLocale& locale = currentNumberLocale());
/// The logical (content) size, or why there is none.
std::string shareSizeText(std::int64_t logicalBytes, sablemere::NodeFlags status, sablemere::NodeKind kind,
                          const sablemere::NumberLocale& locale = currentNumberLocale());

}  // namespace ferrowind
