// What the tray icon shows of the label's state.
#include "Ferrowind/MenuBar/TrayIconContent.hpp"

#include <gtest/gtest.h>

namespace ferrowind {
namespace {

using sablemere::SpaceAlert;
using Condition = SpaceAlert::Condition;

// The id is the same in each rule, so the cases differ just in path and condition.
SpaceAlert rule(std::string path, Condition condition) {
    return SpaceAlert{"00000000-0000-0000-0000-000000000001", std::move(path), condition};
}

// The symbol and the mark are decided apart. The symbol is the label's own, or internaldrive when
// the label shows figures alone and passes none. The mark needs an exceeded diskUsed rule: no
// symbol with diskUsed(80) on "/" gives internaldrive with the mark, while size(1) leaves the mark
// off even under the warning triangle.
TEST(TrayIconContent, TheLabelsSymbolAndARedMarkWhileADiskIsTooFull) {
    const struct {
        const char* what;
        std::optional<std::string> labelSymbol;
        std::vector<SpaceAlert> exceeded;
        TrayIconContent icon;
    } cases[] = {
        {"nothing exceeded", "internaldrive", {}, {"internaldrive", false}},
        {"figures alone keep the drive", std::nullopt, {}, {"internaldrive", false}},
        {"a too-full disk shown in red by the label", "internaldrive", {rule("/media/ann/Data", Condition::diskUsed(90))},
         {"internaldrive", true}},
        {"a too-full disk beside a change", std::nullopt, {rule("/", Condition::diskUsed(80))}, {"internaldrive", true}},
        {"a too-full disk the label warns about", "exclamationmark.triangle.fill",
         {rule("/elsewhere", Condition::diskUsed(50))}, {"exclamationmark.triangle.fill", true}},
        {"a size rule warns without the mark", "exclamationmark.triangle.fill", {rule("/x", Condition::size(1))},
         {"exclamationmark.triangle.fill", false}},
        {"a daily snapshot runs", "arrow.triangle.2.circlepath", {rule("/", Condition::diskUsed(80))},
         {"arrow.triangle.2.circlepath", true}},
    };
    for (const auto& c : cases) {
        // The case's text is printed on a failure, since the loop's line number is the same for
        // every case.
        EXPECT_EQ(TrayIconContent::make(c.labelSymbol, c.exceeded), c.icon) << c.what;
    }
}

}  // namespace
}  // namespace ferrowind
