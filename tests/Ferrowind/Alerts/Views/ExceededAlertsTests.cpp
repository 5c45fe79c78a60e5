// The list of exceeded alerts over a real model's space watch.
#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/Platform/TextLocale.hpp"
#include "Ferrowind/Alerts/Views/ExceededAlerts.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "tests/Ferrowind/Shell/Views/WindowTestSupport.hpp"

namespace ferrowind {
namespace {

using sablemere::SpaceAlert;

class ExceededAlertsTest : public windowtest::WindowTest {
protected:
    ExceededAlertsTest() {
        TextLocale::setCurrent(TextLocale::enUS());
        machine.mount("/media/ann/Data", "ext4", 8, 17, "/dev/sdb1");
        machine.disk(8, 17, "/dev/sdb1", "DATA-UUID", std::string("Data"));
        machine.capacity("/media/ann/Data", 1000, 200);
        model().disks().refresh();
    }
    ~ExceededAlertsTest() override { TextLocale::setCurrent(std::nullopt); }
    SpaceWatch& watch() { return model().spaceWatch(); }
};

TEST_F(ExceededAlertsTest, ShowsNothingWithoutExceededRulesAndARowPerExceededRule) {
    std::vector<std::string> opened;
    ExceededAlerts list(model(), [&opened](const std::string& path) { opened.push_back(path); });
    watch().setRule("/media/ann/Data", SpaceAlert::Condition::diskUsed(90));
    watch().check();
    EXPECT_TRUE(list.rows().empty());
    EXPECT_TRUE(list.isHidden());

    // The disk is 80 % full: a rule of the disk and one of a folder on it are exceeded now.
    watch().setRule("/media/ann/Data", SpaceAlert::Condition::diskUsed(50));
    watch().setRule("/media/ann/Data/Projects", SpaceAlert::Condition::diskUsed(70));
    watch().check();
    ASSERT_EQ(list.rows().size(), 2U);
    EXPECT_FALSE(list.isHidden());
    list.resize(400, 200);
    list.show();
    QAbstractButton* row = list.rows()[1];
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 2, row->height() - 2));
    EXPECT_EQ(opened, std::vector<std::string>{"/media/ann/Data/Projects"});
}

TEST_F(ExceededAlertsTest, TheReadingUnderARuleKeepsItsSecondaryColourInsideTheClickableRow) {
    ExceededAlerts list(model(), {});
    watch().setRule("/media/ann/Data", SpaceAlert::Condition::diskUsed(50));
    watch().check();
    ASSERT_EQ(list.rows().size(), 1U);
    list.resize(400, 200);
    list.show();
    const Theme theme = Theme::of(&list);
    const auto labels = list.rows()[0]->findChildren<QLabel*>();
    std::vector<QRgb> drawn;
    // The labels with text: the sentence, then the reading; each is read in the role it paints with.
    for (const QLabel* label : labels) {
        if (!label->text().isEmpty()) drawn.push_back(label->palette().color(label->foregroundRole()).rgba());
    }
    EXPECT_EQ(drawn, (std::vector<QRgb>{theme.primary().rgba(), theme.secondary().rgba()}));
}

}  // namespace
}  // namespace ferrowind
