/*
 * Checks how a list of byte counts becomes the segments of a share bar 30 points wide. The largest
 * part is kept together with others that hold at least a tenth of the total, three at most, and
 * the kept parts divide the bar by their bytes. Each kept part after the first costs one point of
 * width, so two parts share 29 points and three share 28.
 */
#include "Ferrowind/Results/Views/ShareCell.hpp"

#include <gtest/gtest.h>

using namespace ferrowind;
using Part = PaintPart;
using BarPart = ShareCell::BarPart;

namespace {

// Gives the parts equal default groups and colours, so that a case can differ from another only in
// its byte counts and their positions.
std::vector<Part> parts(std::initializer_list<std::int64_t> bytes) {
    std::vector<Part> result;
    for (const auto b : bytes) result.push_back({sablemere::ColorGroup{}, b, HSBColor{}});
    return result;
}

}  // namespace

TEST(ShareCell, BarKeepsTheLargestAndTenthsAtMostThree) {
    struct Case {
        const char* name;
        std::vector<Part> composition;
        std::vector<BarPart> bar;
    };
    const Case cases[] = {
        {"one part fills the bar", parts({10}), {{0, 30}}},
        {"empty", {}, {}},
        {"nothing measured", parts({0, 0}), {}},
        {"five parts: the 10 % one cut by the limit",
         parts({15, 40, 5, 30, 10}),
         // Kept 15, 40, 30 in composition order, over 28 points.
         {{0, 15.0 / 85 * 28}, {1, 40.0 / 85 * 28}, {3, 30.0 / 85 * 28}}},
        {"a largest part of 8 % stands alone", parts({8, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}), {{0, 30}}},
        {"twenty equal parts: the first counts as the largest",
         parts({5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}),
         {{0, 30}}},
        {"a thin kept part is at least one point", parts({1'000'000, 0, 200'000}), {{0, 29.0 * 1'000'000 / 1'200'000}, {2, 29.0 * 200'000 / 1'200'000}}},
        {"sums near the largest value saturate instead of wrapping",
         parts({INT64_MAX, INT64_MAX}),
         {{0, 14.5}, {1, 14.5}}},
    };
    for (const auto& c : cases) {
        const auto bar = ShareCell::barParts(c.composition);
        // Stops the test on a wrong count, since the loop below indexes both lists by the same
        // position.
        ASSERT_EQ(bar.size(), c.bar.size()) << c.name;
        for (std::size_t i = 0; i < bar.size(); ++i) {
            EXPECT_EQ(bar[i].part, c.bar[i].part) << c.name;
            EXPECT_NEAR(bar[i].width, c.bar[i].width, 1e-9) << c.name;
        }
    }
    // The minimum width: a kept part far below its share of the bar.
    const auto thin = ShareCell::barParts(parts({100, 12, 12, 0}));
    for (const auto& part : thin) EXPECT_GE(part.width, 1.0);
}
