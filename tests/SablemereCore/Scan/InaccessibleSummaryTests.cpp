#include <gtest/gtest.h>

#include <cerrno>

#include "SablemereCore/Scan/InaccessibleSummary.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"

using namespace sablemere;

namespace {

NodeID folder(TreeBuilder& b, NodeID parent, std::string_view name) {
    return b.append(parent, name, NodeKind::directory, std::nullopt, std::nullopt, std::nullopt, {}, {}, false);
}

}  // namespace

TEST(InaccessibleArea, ItemsFallIntoTheAreaOfTheirPlace) {
    struct Case {
        const char* path;
        std::int64_t code;
        bool fullAccess;
        InaccessibleArea expected;
    };
    const char* home = "/Users/ann";
    for (const auto& [path, code, fullAccess, expected] : {
             Case{"/Users/ann/Desktop/x", EPERM, false, InaccessibleArea::desktop},
             Case{"/Users/ann/Desktop/x", EACCES, false, InaccessibleArea::noPermission},
             Case{"/Users/ann/Desktop/x", EPERM, true, InaccessibleArea::system},
             Case{"/Users/ann/Desktop", EPERM, false, InaccessibleArea::desktop},
             Case{"/Users/ann/Documents/a/b", EPERM, false, InaccessibleArea::documents},
             Case{"/Users/ann/Downloads", EPERM, false, InaccessibleArea::downloads},
             Case{"/Users/ann/Library/Mobile Documents/x", EPERM, false, InaccessibleArea::iCloudDrive},
             Case{"/Users/ann/Library/CloudStorage/x", EPERM, false, InaccessibleArea::cloudStorage},
             Case{"/Users/ann/Library/Containers/c", EPERM, false, InaccessibleArea::otherApps},
             Case{"/Users/ann/Library/Group Containers/g/x", EPERM, false, InaccessibleArea::otherApps},
             Case{"/Users/ann/Library/Mail", EPERM, false, InaccessibleArea::protectedByMacOS},
             Case{"/Users/ann/Desktopx", EPERM, false, InaccessibleArea::protectedByMacOS},
             Case{"/Users/ann", EPERM, false, InaccessibleArea::system},
             Case{"/Library/x", EPERM, false, InaccessibleArea::system},
             Case{"/Library/x", EACCES, true, InaccessibleArea::noPermission},
             Case{"/System/Volumes/Data/Users/ann/Desktop/x", EPERM, false, InaccessibleArea::desktop},
         }) {
        EXPECT_EQ(inaccessibleArea(path, code, home, fullAccess), expected) << path << " " << code;
    }
    EXPECT_EQ(inaccessibleArea("/Users/ann/Documents/x", EPERM, "/System/Volumes/Data/Users/ann", false),
              InaccessibleArea::documents);
    EXPECT_EQ(inaccessibleArea("/x/Desktop", EPERM, "/", false), InaccessibleArea::protectedByMacOS);
    EXPECT_EQ(inaccessibleAreaFromRawValue(9), std::nullopt);
    EXPECT_TRUE(isOpenable(InaccessibleArea::protectedByMacOS));
    EXPECT_FALSE(isOpenable(InaccessibleArea::system));
}

TEST(InaccessibleSummary, GroupsCountAndShowTheShallowestExamples) {
    const std::vector<InaccessibleItem> items{
        {"/Users/ann/Desktop/b/deep/x", EPERM}, {"/Users/ann/Desktop/z", EPERM},
        {"/Users/ann/Desktop/b/c", EPERM},      {"/Users/ann/Desktop/a", EPERM},
        {"/Users/ann/Desktop/y/q", EPERM},      {"/etc/secret", EACCES},
        {"/Users/ann", EPERM},                  {"/System/Volumes/Data/opt/x", EPERM},
    };
    const InaccessibleSummary summary(items, "/Users/ann", false);
    ASSERT_EQ(summary.groups.size(), 3u);
    EXPECT_EQ(summary.groups[0],
              (InaccessibleSummary::Group{InaccessibleArea::desktop, 5,
                                          {"~/Desktop/a", "~/Desktop/z", "~/Desktop/b/c"}}));
    EXPECT_EQ(summary.groups[1], (InaccessibleSummary::Group{InaccessibleArea::system, 2, {"~", "/opt/x"}}));
    EXPECT_EQ(summary.groups[2], (InaccessibleSummary::Group{InaccessibleArea::noPermission, 1, {"/etc/secret"}}));
    EXPECT_TRUE(summary.hasOpenableAreas());
    EXPECT_TRUE(summary.contains(InaccessibleArea::system));
    EXPECT_FALSE(summary.contains(InaccessibleArea::documents));

    const InaccessibleSummary none(std::vector<InaccessibleItem>{}, "/Users/ann", false);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(none.hasOpenableAreas());
    EXPECT_EQ(none.groups, InaccessibleSummary::emptyGroupsStatic());
}

namespace {

// /Users/ann: Library/{Safari, Mail}, Desktop/{private, ok}, Projects/locked
struct HomeTree {
    NodeID library, safari, mail, desktop, privateFolder, projects, locked;
    std::shared_ptr<const ScanTree> tree;

    HomeTree(bool mailFails, bool withSafari = true) {
        TreeBuilder b("ann", NodeKind::directory, std::nullopt);
        library = folder(b, NodeID::root, "Library");
        safari = withSafari ? folder(b, library, "Safari") : NodeID{-1};
        mail = folder(b, library, "Mail");
        desktop = folder(b, NodeID::root, "Desktop");
        privateFolder = folder(b, desktop, "private");
        folder(b, desktop, "ok");
        projects = folder(b, NodeID::root, "Projects");
        locked = folder(b, projects, "locked");
        if (mailFails) b.recordIssue(mail, IssueKind::permissionDenied, EPERM, "Operation not permitted");
        b.recordIssue(privateFolder, IssueKind::permissionDenied, EPERM, "Operation not permitted");
        b.recordIssue(locked, IssueKind::permissionDenied, EACCES, "Permission denied");
        b.recordIssue(projects, IssueKind::notFound, ENOENT, "No such file or directory");
        tree = b.finish(FileURL::directory("/Users/ann"), ScanCoverage::defaultCoverage(), true);
    }
};

}  // namespace

TEST(InaccessibleSummary, FullAccessNeedsAReadableProtectedFolderAndNoFailedOne) {
    EXPECT_FALSE(permissionIssueCheck(*HomeTree(true).tree, "/Users/ann"));
    EXPECT_TRUE(permissionIssueCheck(*HomeTree(false).tree, "/Users/ann"));
    EXPECT_TRUE(permissionIssueCheck(*HomeTree(false, false).tree, "/Users/ann"));
    // A tree of another place holds none of the folders.
    EXPECT_FALSE(permissionIssueCheck(*HomeTree(false).tree, "/Users/bob"));
}

TEST(InaccessibleSummary, ItemsAndSummariesBelowANode) {
    const HomeTree home(true);
    const ScanTree& tree = *home.tree;
    const auto all = inaccessibleItems(tree, NodeID::root);
    EXPECT_EQ(all, (std::vector<InaccessibleItem>{{"/Users/ann/Library/Mail", EPERM},
                                                  {"/Users/ann/Desktop/private", EPERM},
                                                  {"/Users/ann/Projects/locked", EACCES}}));
    EXPECT_EQ(inaccessibleItems(tree, home.desktop),
              (std::vector<InaccessibleItem>{{"/Users/ann/Desktop/private", EPERM}}));
    EXPECT_TRUE(inaccessibleItems(tree, home.safari).empty());
    EXPECT_EQ(inaccessibleItems(tree, home.locked).size(), 1u);

    const auto summary = inaccessibleSummary(tree, home.projects, "/Users/ann");
    ASSERT_EQ(summary.groups.size(), 1u);
    EXPECT_EQ(summary.groups[0].area, InaccessibleArea::noPermission);
    EXPECT_EQ(summary.groups[0].examples, std::vector<std::string>{"~/Projects/locked"});
}

TEST(InaccessibleSummary, ModelMarksTheWayToOpenableFailures) {
    const HomeTree home(true);
    const auto leading = InaccessibleSummary::forModel(*home.tree, "/Users/ann");
    EXPECT_EQ(leading, (std::unordered_set<NodeID>{NodeID::root, home.library, home.mail, home.desktop,
                                                   home.privateFolder}));
}
