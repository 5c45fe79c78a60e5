#include "Ferrowind/Widgets/CopyPathButton.hpp"

#include <gtest/gtest.h>

#include "Ferrowind/Widgets/CopyPathSymbol.hpp"
#include "tests/Ferrowind/Results/Views/ResultViewTestSupport.hpp"

namespace ferrowind {
namespace {

class CopyPathButtonTest : public resulttest::ResultViewTest {
protected:
    void SetUp() override {
        model().copyToClipboard = [this](const std::string& text) { clipboard.push_back(text); };
        // The mark's timer is driven by hand.
        model().delay = [this](QObject*, std::chrono::milliseconds, std::function<void()> action) {
            pending.push_back(std::move(action));
        };
    }
    std::vector<std::string> clipboard;
    std::vector<std::function<void()>> pending;
};

TEST_F(CopyPathButtonTest, ShowsTheCheckMarkWhileItsPathIsTheOneJustCopied) {
    CopyPathButton documents(model(), "/home/ann/Documents", true);
    CopyPathButton music(model(), "/home/ann/Music", false);
    EXPECT_FALSE(documents.symbol().isCopied());

    documents.symbol().click();
    EXPECT_EQ(clipboard, std::vector<std::string>{"/home/ann/Documents"});
    EXPECT_TRUE(documents.symbol().isCopied());
    EXPECT_FALSE(music.symbol().isCopied());

    // Another copy takes the mark; the first copy's delay then clears nothing.
    music.symbol().click();
    EXPECT_FALSE(documents.symbol().isCopied());
    EXPECT_TRUE(music.symbol().isCopied());
    ASSERT_EQ(pending.size(), 2u);
    pending[0]();
    EXPECT_TRUE(music.symbol().isCopied());
    pending[1]();
    EXPECT_FALSE(music.symbol().isCopied());

    // A control whose path changes follows the mark of its new path.
    model().copyPath("/home/ann/Music");
    documents.setPath("/home/ann/Music");
    EXPECT_TRUE(documents.symbol().isCopied());
}

}  // namespace
}  // namespace ferrowind
