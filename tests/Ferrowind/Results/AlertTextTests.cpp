/*
 * Checks the whole alert, title and message together, that a scope error or a stale item turns
 * into. Each test walks a table of inputs and expected texts in a single loop, which streams the
 * expected title so that a failure tells which row broke. Names and system messages in the rows
 * hold pieces such as %1, %2 and <b>, so a text that filled its placeholders twice or escaped
 * markup would no longer match.
 */
#include "Ferrowind/Results/AlertText.hpp"

#include <gtest/gtest.h>

#include "Ferrowind/Results/ItemProblem.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"

using namespace ferrowind;
using sablemere::ScopeError;

// The name reaches the text only for an unreachable location. The network row passes "share" and
// expects it nowhere, while the unreachable error quotes the name or, given nullopt, falls back to
// "The location".
TEST(AlertText, ScopeErrors) {
    struct Case {
        ScopeError error;
        std::optional<std::string_view> name;
        AlertText text;
    };
    const Case cases[] = {
        {ScopeError::networkVolume("nfs4"), "share",
         {"Network volumes aren't supported",
          "This location is on a network volume (nfs4). This version scans local disks only. Choose a folder on a "
          "local disk."}},
        {ScopeError::virtualFileSystem("proc"), std::nullopt,
         {"This file system isn't supported",
          "This location is on a virtual file system (proc). Choose a folder on a local disk."}},
        {ScopeError::macDataVolumeNotFound(), std::nullopt,
         {"Couldn't identify your computer's data volume",
          "Ferrowind couldn't reliably determine which volume holds your data, so it won't present a partial scan "
          "as the whole disk. Choose a folder to scan instead, such as your home folder."}},
        {ScopeError::unreachable(), "USB %1 <b>", {"\u201CUSB %1 <b>\u201D isn't available",
                                                   "It may have been disconnected, renamed or removed."}},
        {ScopeError::unreachable(), std::nullopt,
         {"The location isn't available", "It may have been disconnected, renamed or removed."}},
    };
    for (const auto& c : cases) EXPECT_EQ(scopeErrorAlertText(c.error, c.name), c.text) << c.text.title;
}

TEST(AlertText, StaleItemsKeepTheNameAndTheSystemsWordsAsTheyAre) {
    struct Case {
        ItemProblem problem;
        AlertText text;
    };
    const Case cases[] = {
        {ItemProblem::missing(), {"\u201Cfile %1 <b>\u201D is no longer there",
                                  "It isn't at its scanned location anymore. Rescan to update the results."}},
        {ItemProblem::changed(), {"\u201Cfile %1 <b>\u201D changed since the scan",
                                  "It was replaced or changed, so Ferrowind won't act on it. Rescan to update the "
                                  "results."}},
        {ItemProblem::inaccessible("Input/output error %2"),
         {"\u201Cfile %1 <b>\u201D can't be accessed", "Ferrowind can't check it: Input/output error %2"}},
    };
    // Every row gets the same name, so the rows differ by problem alone. In the last one both the
    // name's %1 and the system message's %2 must come out as they went in.
    for (const auto& c : cases) EXPECT_EQ(staleItemAlertText("file %1 <b>", c.problem), c.text) << c.text.title;
}
