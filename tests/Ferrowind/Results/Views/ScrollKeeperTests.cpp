/*
 * Replays short sequences of steps against a ScrollKeeper and checks which row, if any, it wants
 * scrolled into view. Updates and resizes leave a request behind; an attempt, made with the number
 * of rows the table has at that moment, answers it or lets it wait. An answered request is used
 * up, so a second attempt gives nothing until something asks again.
 */
#include "Ferrowind/Results/ScrollKeeper.hpp"

#include <gtest/gtest.h>

#include <variant>
#include <vector>

using namespace ferrowind;
using sablemere::NodeID;

namespace {

using Update = ScrollKeeper::Update;
struct Resize {
    int width, height;
};
/// A scroll attempt while the table shows `rows` rows, and the row it scrolls to.
struct Attempt {
    int rows;
    std::optional<int> scrollsTo;
};
using Step = std::variant<Update, Resize, Attempt>;

const NodeID A{1}, B{2}, S{7}, T{8};

// Defaults to no sort and an unchanged reveal number, so a case spells these out only where they
// matter. A reveal number that differs from the last one asks for the same row again.
Update shown(NodeID root, std::optional<NodeID> selection, int row, int count, bool sorting = false,
             std::int64_t reveal = 0) {
    return Update{root, selection, row, count, sorting, reveal};
}

}  // namespace

TEST(ScrollKeeper, KeepsTheSelectedRowInView) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Take the case of the last folder's rows: the update announces 20 rows with the selection at
    // 12. An attempt with 10 rows gets nothing, because the table hasn't caught up, and the
    // request stays; the attempt with 20 gets 12. In the resize case the second 300 by 200 is no
    // change and asks for nothing.
    const Case cases[] = {
        {"another folder without a selection goes back to the first row",
         {shown(A, S, 4, 10), Attempt{10, 4}, shown(B, std::nullopt, 0, 5), Attempt{5, 0}}},
        {"a new selection scrolls once; the same row holding another selected item does not",
         {shown(A, std::nullopt, 0, 10), Attempt{10, 0}, shown(A, S, 6, 10), Attempt{10, 6}, shown(A, S, 6, 10),
          Attempt{10, std::nullopt}}},
        {"the model asking again scrolls again",
         {shown(A, S, 6, 10, false, 1), Attempt{10, 6}, shown(A, S, 6, 10, false, 2), Attempt{10, 6}}},
        {"nothing scrolls while a sort runs; its end scrolls to the row where it landed",
         {shown(A, S, 2, 10), Attempt{10, 2}, shown(A, T, 3, 10, true), Attempt{10, std::nullopt},
          shown(A, T, 3, 10, false), Attempt{10, 3}, shown(A, T, 3, 10, true), shown(A, T, 3, 10, false),
          Attempt{10, 3}}},
        {"a resize with a selection brings it back; without one it does not",
         {shown(A, S, 8, 10), Attempt{10, 8}, Resize{300, 200}, Attempt{10, 8}, Resize{300, 200},
          Attempt{10, std::nullopt}, shown(A, std::nullopt, 0, 10), Resize{400, 200}, Attempt{10, std::nullopt}}},
        {"an empty table never scrolls and the request stays",
         {shown(A, std::nullopt, 0, 0), Attempt{0, std::nullopt}, Attempt{3, std::nullopt}}},
        {"the table still showing the last folder's rows waits for the new count",
         {shown(A, S, 1, 10), Attempt{10, 1}, shown(B, T, 12, 20), Attempt{10, std::nullopt}, Attempt{20, 12}}},
        {"clearing the selection while a request waits aims it at the first row",
         {shown(A, S, 5, 10), Attempt{4, std::nullopt}, shown(A, std::nullopt, 0, 10), Attempt{10, 0}}},
    };
    for (const auto& c : cases) {
        // A fresh keeper for each case, so no waiting request or remembered size carries over.
        ScrollKeeper keeper;
        int stepIndex = 0;
        for (const auto& step : c.steps) {
            // A step holds exactly one of the three kinds, so one of these branches runs.
            if (const auto* update = std::get_if<Update>(&step)) keeper.update(*update);
            if (const auto* resize = std::get_if<Resize>(&step)) keeper.resized(resize->width, resize->height);
            if (const auto* attempt = std::get_if<Attempt>(&step)) {
                // An empty optional is an expected answer too: it says that nothing may scroll at
                // this step. Steps count from 0.
                EXPECT_EQ(keeper.attempt(attempt->rows), attempt->scrollsTo) << c.name << ", step " << stepIndex;
            }
            ++stepIndex;
        }
    }
}
