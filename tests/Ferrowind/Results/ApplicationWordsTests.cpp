// Every text the result window and the inspector build speaks of this system, not of another platform.
#include <QLocale>
#include <gtest/gtest.h>

#include "Ferrowind/Results/AlertText.hpp"
#include "Ferrowind/Results/CountText.hpp"
#include "Ferrowind/Results/InaccessibleAreaText.hpp"
#include "Ferrowind/Results/ItemProblem.hpp"
#include "Ferrowind/Results/KindText.hpp"
#include "Ferrowind/Results/SizeText.hpp"
#include "Ferrowind/Results/StatusText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "SablemereCore/Agent/AgentPlatformWords.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"
#include "Support/ItemFixtureTree.hpp"

using namespace ferrowind;
using sablemere::InaccessibleArea;
using sablemere::IssueKind;
using sablemere::NodeKind;

namespace {

// The search is case-sensitive and finds parts of words. "Mac" therefore doesn't cover "macOS",
// which needs its own entry, but it would also hit a harmless word such as "Machine". The two
// escapes are the Command and Option key signs.
constexpr std::string_view forbidden[] = {"Finder", "macOS", "\u2318", "\u2325", "Privacy & Security",
                                          "Full Disk Access", "APFS", "Mac"};

void expectLinuxWords(const std::string& text) {
    for (const auto word : forbidden) EXPECT_EQ(text.find(word), std::string::npos) << text;
}

}  // namespace

TEST(ApplicationWords, NoTextNamesAnotherPlatform) {
    // The default locale holds for the whole process, so it is set before any text is built;
    // numbers in the texts would otherwise follow the machine's settings.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    std::vector<std::string> texts;
    // Kinds are reached by casting 0 to 6, not through a list as issue kinds are. A kind numbered
    // above 6 would escape the check until this bound is raised.
    for (int raw = 0; raw <= 6; ++raw) texts.push_back(displayName(static_cast<NodeKind>(raw)));
    for (const auto kind : sablemere::allIssueKinds) {
        texts.push_back(displayName(kind));
        texts.push_back(rootMessage(kind));
    }
    for (const auto area : sablemere::allInaccessibleAreas) {
        // One and two bring out the singular and the plural wording. The examples stay empty
        // because a single item with an example may be shown as just that path, which would hide
        // the words to be checked.
        for (const std::int64_t count : {1, 2}) texts.push_back(phrase(area, count, {}));
    }
    const sablemere::testing::ItemFixtureTree f("/home/ann");
    for (std::int32_t node = 0; node < f.tree->nodeCount(); ++node) {
        const sablemere::NodeID id{node};
        // The second home leaves the fixture's items outside the home folder, where a denied
        // folder gets different advice, so both wordings are collected. An item with nothing to
        // explain gives nullopt and adds no text.
        for (const auto* home : {"/home/ann", "/home/bob"}) {
            if (auto text = statusExplanation(id, *f.tree, home)) texts.push_back(*text);
        }
        // The issue may be absent, so its kind is read only after the lookup succeeds; otherwise
        // nullopt is passed on.
        texts.push_back(statusShortText(f.tree->flags(id), f.tree->kind(id),
                                        f.tree->issue(id) ? std::optional(f.tree->issue(id)->kind) : std::nullopt,
                                        false));
    }
    using sablemere::ScopeError;
    for (const auto& error : {ScopeError::networkVolume("nfs"), ScopeError::virtualFileSystem("proc"),
                              ScopeError::macDataVolumeNotFound(), ScopeError::unreachable()}) {
        // The name "x" holds no forbidden word, so a hit can only come from the alert's own
        // wording. The same goes for the "x" used with the stale items below.
        const auto alert = scopeErrorAlertText(error, "x");
        texts.push_back(alert.title);
        texts.push_back(alert.message);
    }
    for (const auto& problem : {ItemProblem::missing(), ItemProblem::changed(), ItemProblem::inaccessible("x")}) {
        const auto alert = staleItemAlertText("x", problem);
        texts.push_back(alert.title);
        texts.push_back(alert.message);
    }
    texts.push_back(stallText(75));
    // Texts that the result window's views look up.
    for (const char* english : {"Show in Finder", "Copy the path to the clipboard (\u2325\u2318C)",
                                "%1 left this folder in Finder. Rescan to update the map.",
                                "Click to see which setting lets Ferrowind read it.", "Show %1 Items in Finder"}) {
        // The English text is the lookup key. All of these but the "Click to see" one hold a
        // forbidden word themselves, so a key that came back unchanged would fail the check below.
        texts.push_back(localized(english));
    }
    for (const auto& text : texts) expectLinuxWords(text);
}

TEST(ApplicationWords, TheTableSpeaksOfThisSystem) {
    // Only the second half of each pair is searched, as the first is the wording being replaced
    // and may name the other platform. It just has to be non-empty.
    for (const auto& [elsewhere, onLinux] : sablemere::agentPlatformWordings()) {
        EXPECT_FALSE(elsewhere.empty());
        expectLinuxWords(std::string(onLinux));
    }
    EXPECT_EQ(localized("Show in Finder"), "Show in File Manager");
    // The argument contains %2 itself and must land in the text untouched: %1 becomes "a%2b", and
    // that result isn't searched for placeholders again.
    EXPECT_EQ(localized("%1 left this folder in Finder. Rescan to update the map.", {"a%2b"}),
              "a%2b left this folder in the file manager. Rescan to update the map.");
    EXPECT_EQ(localized("Copy the path to the clipboard (\u2325\u2318C)"), "Copy the path to the clipboard (Ctrl+Alt+C)");
    EXPECT_EQ(localized("Show %1 Items in Finder", {"2"}), "Show 2 Items in File Manager");
    // No access is given to a scan here: a folder read in part was kept out by its permissions.
    EXPECT_EQ(localized("This folder couldn't be fully read in one of the scans. Rescan with access to its contents to "
                        "compare changes."),
              "This folder couldn't be fully read in one of the scans. Rescan once your account may read all of its "
              "contents to compare changes.");
}
