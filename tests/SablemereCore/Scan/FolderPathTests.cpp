#include <gtest/gtest.h>

#include "SablemereCore/Scan/FolderPath.hpp"

namespace sablemere {
namespace {

TEST(FolderPath, JoinsNamesWithOneSlash) {
    const auto root = FolderPath::root("/");
    const auto usr = FolderPath::child(root, "usr");
    const auto local = FolderPath::child(usr, "local");
    EXPECT_EQ(root->string(), "/");
    EXPECT_EQ(usr->string(), "/usr");
    EXPECT_EQ(local->string(), "/usr/local");
    EXPECT_EQ(root->joining("etc"), "/etc");
    EXPECT_EQ(local->joining("bin"), "/usr/local/bin");
    EXPECT_EQ(FolderPath::child(FolderPath::root("/tmp/x"), "a\xff")->string(), "/tmp/x/a\xff");
}

TEST(FolderPath, AChainAMillionFoldersDeepIsReleasedWithoutRecursion) {
    auto path = FolderPath::root("/r");
    for (int i = 0; i < 1'000'000; ++i) path = FolderPath::child(std::move(path), "d");
    EXPECT_EQ(path->string().size(), 2 + 2'000'000u);
    // Another holder in the middle keeps its own part alive.
    auto middle = path;
    for (int i = 0; i < 10; ++i) middle = FolderPath::child(std::move(middle), "x");
    path.reset();
    EXPECT_EQ(middle->string().size(), 2 + 2'000'000u + 20u);
    middle.reset();
}

}  // namespace
}  // namespace sablemere
