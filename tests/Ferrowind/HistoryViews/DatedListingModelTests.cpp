/*
 * Covers the model that lists a folder's entries with their sizes and modification dates.
 * setEntries takes the entries together with the sort column, direction and locale, and sorts
 * them; sort() only signals which order was asked for. The expectations fix the order for three
 * columns, the cell texts and the place of entries that have no date.
 */
#include "Ferrowind/HistoryViews/DatedListingModel.hpp"

#include <gtest/gtest.h>

using namespace ferrowind;
using sablemere::Date;
using sablemere::LiveEntry;
using sablemere::NodeKind;

namespace {

LiveEntry entry(std::string name, std::int64_t bytes, std::optional<Date> modified, NodeKind kind = NodeKind::file) {
    LiveEntry e;
    e.name = std::move(name);
    e.kind = kind;
    e.allocated = bytes;
    e.modified = modified;
    return e;
}

std::vector<LiveEntry> entries() {
    // The dates are built in UTC, so they name the same moments on any machine.
    const sablemere::Calendar utc = sablemere::Calendar::utc();
    // The entries are in no sorted order by name, size or date, so an order left untouched cannot
    // pass a check.
    return {entry("old", 5'000, utc.date({2025, 1, 2, 9, 30, 0})), entry("undated", 10, std::nullopt),
            entry("new", 2'000'000, utc.date({2025, 3, 12, 15, 7, 0}), NodeKind::directory),
            entry("mid", 300, utc.date({2025, 2, 1, 0, 0, 0}))};
}

std::vector<std::string> names(const DatedListingModel& model) {
    std::vector<std::string> result;
    for (const auto& e : model.entries()) result.push_back(e.name);
    return result;
}

}  // namespace

TEST(DatedListingModel, NewestFirstWithUndatedItemsLast) {
    DatedListingModel model;
    model.setEntries(entries(), "modified", false, TextLocale::enUS());
    EXPECT_EQ(names(model), (std::vector<std::string>{"new", "mid", "old", "undated"}));
    EXPECT_EQ(model.index(0, DatedListingModel::modifiedColumn).data().toString(), "Mar 12, 2025 at 3:07 PM");
    EXPECT_EQ(model.index(0, DatedListingModel::sizeColumn).data().toString(), "2.00 MB");
    // A missing date shows as a dash and not as an empty cell.
    EXPECT_EQ(model.index(3, DatedListingModel::modifiedColumn).data().toString(), "\u2014");
    EXPECT_EQ(model.index(0, 0).data(DatedListingModel::kindRole).toInt(), static_cast<int>(NodeKind::directory));

    // An undated entry counts as older than any dated one. It comes last with the newest first,
    // and so comes first when the direction is turned round.
    model.setEntries(entries(), "modified", true, TextLocale::enUS());
    EXPECT_EQ(names(model), (std::vector<std::string>{"undated", "old", "mid", "new"}));
    model.setEntries(entries(), "size", false, TextLocale::enUS());
    EXPECT_EQ(names(model), (std::vector<std::string>{"new", "old", "mid", "undated"}));
    model.setEntries(entries(), "name", true, TextLocale::enUS());
    EXPECT_EQ(names(model), (std::vector<std::string>{"mid", "new", "old", "undated"}));
}

TEST(DatedListingModel, HeaderClicksAskForTheOrder) {
    DatedListingModel model;
    QString column;
    // Starts as true, the opposite of what is expected, so a signal that never came would fail the
    // check.
    bool ascending = true;
    QObject::connect(&model, &DatedListingModel::sortRequested, [&](const QString& c, bool a) {
        column = c;
        ascending = a;
    });
    model.sort(DatedListingModel::sizeColumn, Qt::DescendingOrder);
    EXPECT_EQ(column, "size");
    EXPECT_FALSE(ascending);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Modified");
}
