#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <QAbstractTableModel>

#include "Ferrowind/HistoryViews/ChangeLabel.hpp"
#include "Ferrowind/Map/HSBColor.hpp"
#include "Ferrowind/Map/MapPaint.hpp"
#include "Ferrowind/Platform/TextLocale.hpp"
#include "SablemereCore/History/SnapshotChange.hpp"
#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {
class ScanTree;
class SnapshotComparison;
}  // namespace sablemere

namespace ferrowind {

/// The places directly inside the folder on screen that changed between the two compared snapshots, plus one
/// row for the change of everything too small to be listed, which stays last under every sort. Rows and
/// texts are made again whenever the input changes; the selection and the sort order live in the model.
class ChangesTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { nameColumn = 0, changeColumn = 1, nowColumn = 2 };
    enum Role {
        /// Text: the row's id (a relative path, or `restID`).
        idRole = Qt::UserRole + 1,
        isRestRole,
        /// Int: the row's node in the tree on screen, −1 without one.
        nodeRole,
        isMovedOutRole,
        isFileRole,
        /// Strings: the change label's three parts, and its tint (`ChangeLabel::Tint` as an int).
        labelLeadRole,
        labelArrowRole,
        labelAmountRole,
        labelTintRole,
        /// Text: why the row's place can be read now only in part; empty without one.
        accessFixRole,
        /// Text: the application a folder named like a bundle identifier stands for.
        appNameRole,
        /// Text: the absolute path of the place (of its node, else of the change).
        pathRole,
    };

    /// Never a relative path: U+0000 followed by "rest".
    static const std::string restID;

    struct Row {
        std::optional<sablemere::SnapshotChange> change;
        /// For the rest row, the change of everything not listed.
        std::int64_t rest = 0;
        std::optional<sablemere::NodeID> node;
        std::string id;
        std::string name;
        ChangeLabel label;
        /// Why the change may come from access; empty when certain.
        std::string uncertaintyText;
        std::optional<std::string> accessFixText;
        std::optional<std::string> appName;
        /// The colour of the row's place on the innermost ring; none without a node or a content map.
        std::optional<HSBColor> swatch;
        bool isMovedOut = false;

        bool isRest() const { return !change; }
        /// Sort key "change".
        std::int64_t magnitude() const;
        /// Sort key "now": the size now, −1 when the place is gone or for the rest row.
        std::int64_t sizeNow() const;
    };

    struct Input {
        std::shared_ptr<const sablemere::SnapshotComparison> comparison;
        std::shared_ptr<const sablemere::ScanTree> tree;
        /// The folder on screen, relative to the tree's root.
        std::string folder;
        /// Its node, for the covered-root test; the tree's root when unknown.
        sablemere::NodeID folderNode = sablemere::NodeID::root;
        /// "name", "change" or "now".
        std::string sortColumn = "change";
        bool ascending = false;
        /// Places the user moved out of the scanned place since the scan.
        std::unordered_set<sablemere::NodeID> movedOut;
        /// Nodes whose read problem the user can allow.
        std::unordered_set<sablemere::NodeID> allowableIssueNodes;
        /// For the warning's help on such a node: the home folder's path, and what "Rescan" asks of the model.
        std::string home;
        std::function<void()> rescan;
        /// The display name of an application by bundle identifier; none leaves names out.
        std::function<std::optional<std::string>(std::string_view)> appName;
        /// Whether a node's item still matches the disk, so that it can be dragged; none allows every node.
        std::function<bool(sablemere::NodeID)> canDrag;
        /// The map's colours of the tree, for the rows' swatches; none leaves them out.
        std::optional<MapPaint> paint;
        TextLocale locale = TextLocale::current();
    };

    /// What stands in the pane when there are no rows, in the order tested.
    enum class EmptyState { none, readByOneScan, coveredRoot, uncertain, datedListing };

    /// The context menu of a selection.
    struct Menu {
        enum class Kind { none, revealMany, itemMenu, copyPath };
        Kind kind = Kind::none;
        std::vector<sablemere::NodeID> nodes;
        /// "Show 2 Items in File Manager" or "Copy Path".
        std::string title;
        std::string path;
    };

    explicit ChangesTableModel(QObject* parent = nullptr);

    void setInput(Input input);
    const Input& input() const { return input_; }
    const std::vector<Row>& rows() const { return rows_; }
    std::optional<int> rowOf(const std::string& id) const;

    EmptyState emptyState() const;
    /// The introduction of the dated listing that stands in for an empty table.
    std::string datedListingIntroduction() const;
    Menu menu(const std::set<std::string>& selection) const;
    /// The node a double click shows: the first selected change's place when it is in the tree.
    std::optional<sablemere::NodeID> primaryAction(const std::set<std::string>& selection) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    /// Asks for the order through `sortRequested`; the rows follow when the input comes back with it.
    void sort(int column, Qt::SortOrder order) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    static std::string columnKey(int column);

signals:
    void sortRequested(const QString& column, bool ascending);

private:
    std::vector<Row> makeRows() const;
    QString nowText(const Row& row) const;

    Input input_;
    std::vector<Row> rows_;
};

}  // namespace ferrowind
