#pragma once
#include <string>

#include <QFrame>

#include "Ferrowind/Sidebar/FolderItem.hpp"
#include "SablemereCore/Platform/Calendar.hpp"

class QLabel;

namespace ferrowind {

class FolderSizeChart;

/// What a favourite or shown folder is, how large it is, how it changed over the period and how its size
/// moved from scan to scan. Read-only; drawn again whole for each item.
class FolderCard final : public QFrame {
    Q_OBJECT

public:
    enum class Body { history, size, noScan };
    static constexpr int cardWidth = 280;

    explicit FolderCard(QWidget* parent = nullptr);

    void setItem(FolderItem item, sablemere::Date now, const sablemere::Calendar& calendar);
    const FolderItem& item() const { return item_; }

    /// The history with two points or more, else the size alone, else the note that nothing measured it.
    static Body bodyOf(const FolderItem& item);
    /// "Mar 2 · 1.2 GB" and "Today · 1.4 GB": the first and the last point.
    static std::pair<std::string, std::string> endsText(const FolderItem& item, sablemere::Date now,
                                                        const sablemere::Calendar& calendar);
    /// "3 scans", with " · size from the scan of …" when the size came from a saved snapshot.
    static std::string footerText(const FolderItem& item);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FolderItem item_;
    QLabel* title_;
    QLabel* path_;
    QLabel* headline_;
    QLabel* since_;
    FolderSizeChart* chart_;
    QLabel* firstEnd_;
    QLabel* lastEnd_;
    QFrame* divider_;
    QLabel* footer_;
    QLabel* size_;
    QLabel* note_;
    QWidget* symbol_;
    QWidget* ends_;
    QWidget* change_;
};

}  // namespace ferrowind
