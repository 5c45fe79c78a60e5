#include "Ferrowind/Results/Views/IssuesSheet.hpp"

#include <QAbstractTableModel>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/InaccessibleHelp.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/TableSortHeader.hpp"
#include "Ferrowind/Widgets/SheetLayout.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

namespace {

enum Column { itemColumn, problemColumn, detailsColumn };
enum Role { idRole = Qt::UserRole + 1, fullPathRole, copiedRole, hoveredRole };
constexpr int glyphSize = 16;

QRect glyphRect(const QRect& cell) {
    return QRect(cell.right() - 4 - glyphSize, cell.center().y() - glyphSize / 2, glyphSize, glyphSize);
}

/// The Item cell: the path cut in the middle, and the copy glyph on the row under the pointer or the row
/// whose path was copied last. A click on the glyph copies the path.
class ItemCellDelegate : public QStyledItemDelegate {
public:
    ItemCellDelegate(std::function<void(const std::string&)> copy, QObject* parent)
        : QStyledItemDelegate(parent), copy_(std::move(copy)) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        const QWidget* widget = opt.widget;
        (widget ? widget->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        const bool copied = index.data(copiedRole).toBool();
        const bool shown = copied || index.data(hoveredRole).toBool();
        QRect textRect = opt.rect.adjusted(4, 0, -(glyphSize + 10), 0);
        painter->save();
        const bool selected = opt.state & QStyle::State_Selected;
        painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          opt.fontMetrics.elidedText(text, Qt::ElideMiddle, textRect.width()));
        if (shown) {
            SymbolIcons::drawn(copied ? "checkmark" : "doc.on.doc").paint(painter, glyphRect(opt.rect));
        }
        painter->restore();
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const bool shown = index.data(copiedRole).toBool() || index.data(hoveredRole).toBool();
            if (mouse->button() == Qt::LeftButton && shown && glyphRect(option.rect).contains(mouse->position().toPoint())) {
                if (event->type() == QEvent::MouseButtonRelease && copy_) {
                    copy_(index.data(fullPathRole).toString().toStdString());
                }
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    std::function<void(const std::string&)> copy_;
};

}  // namespace

class IssuesSheet::TableModel : public QAbstractTableModel {
public:
    BackgroundRows<IssueRows::Row>::Rows rows = std::make_shared<const std::vector<IssueRows::Row>>();
    std::optional<std::string> copiedPath;
    std::optional<std::int64_t> hovered;

    void setRows(BackgroundRows<IssueRows::Row>::Rows next) {
        beginResetModel();
        rows = std::move(next);
        endResetModel();
    }
    void itemsChanged() {
        if (!rows->empty()) emit dataChanged(index(0, itemColumn), index(rowCount() - 1, itemColumn));
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows->size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const auto& row = (*rows)[static_cast<std::size_t>(index.row())];
        switch (role) {
        case idRole: return QVariant::fromValue<qlonglong>(row.id);
        case fullPathRole: return QString::fromStdString(row.fullPath);
        case copiedRole: return copiedPath && *copiedPath == row.fullPath;
        case hoveredRole: return hovered && *hovered == row.id;
        default: break;
        }
        switch (index.column()) {
        case itemColumn:
            if (role == Qt::DisplayRole) return QString::fromStdString(row.path);
            if (role == Qt::ToolTipRole) return ItemStyle::plainToolTip(row.path);
            return {};
        case problemColumn:
            if (role == Qt::DisplayRole) return QString::fromStdString(row.problem);
            if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
            return {};
        case detailsColumn:
            if (role == Qt::DisplayRole) return QString::fromStdString(row.message);
            if (role == Qt::ToolTipRole) return ItemStyle::plainToolTip(row.message);
            if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
            return {};
        default: return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        switch (section) {
        case itemColumn: return QString::fromStdString(localized("Item"));
        case problemColumn: return QString::fromStdString(localized("Problem"));
        case detailsColumn: return QString::fromStdString(localized("Details"));
        default: return {};
        }
    }
};

IssuesSheet::IssuesSheet(AppModel& model, ResultActions actions, std::shared_ptr<const sablemere::ScanTree> tree,
                         QWidget* parent)
    : QDialog(parent), model_(&model), actions_(std::move(actions)), tree_(std::move(tree)),
      tableModel_(std::make_unique<TableModel>()) {
    const QString title = QString::fromStdString(localized("Items That Couldn't Be Read"));
    setWindowTitle(title);
    auto content = std::make_unique<QWidget>();
    auto* stack = new QVBoxLayout(content.get());
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    auto* intro = new QLabel(QString::fromStdString(localized(
                                 "These items aren't included in the sizes, so the sizes of the folders that contain "
                                 "them are lower bounds.")),
                             content.get());
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    intro->setFont(Theme::font(Theme::TextStyle::callout));
    ItemStyle::setSecondary(intro);
    stack->addWidget(intro);
    const auto summary = model.inaccessibleSummary();
    if (!summary.isEmpty()) {
        help_ = new InaccessibleHelp(content.get());
        help_->setSummary(summary);
        stack->addWidget(help_);
    }
    table_ = new QTableView(content.get());
    table_->setModel(tableModel_.get());
    table_->setItemDelegateForColumn(itemColumn, new ItemCellDelegate(actions_.copyPath, table_));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setShowGrid(false);
    table_->setWordWrap(true);
    table_->setMouseTracking(true);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    table_->setTextElideMode(Qt::ElideMiddle);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(minimumRowHeight);
    auto* header = table_->horizontalHeader();
    header->setMinimumSectionSize(100);
    header->setStretchLastSection(true);
    table_->setColumnWidth(itemColumn, 300);
    table_->setColumnWidth(problemColumn, 130);
    table_->viewport()->installEventFilter(this);
    stack->addWidget(table_, 1);

    auto buttons = std::make_unique<QWidget>();
    auto* row = new QHBoxLayout(buttons.get());
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new DoneButton(buttons.get()));
    frame_ = new SheetLayout(title, QString(), false, std::move(content), std::move(buttons), nullptr, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
    setMinimumSize(760, 440);
    resize(860, 520);

    sortHeader_ = TableSortHeader::bind(
        header, TableSortColumns::issues(), [this] { return model_ ? model_->issuesSort() : TableSort{}; },
        [this](TableSort order) {
            if (model_) model_->setIssuesSort(std::move(order));
        });
    connect(&model, &AppModel::issuesSortChanged, this, [this] {
        sortHeader_->refresh();
        reload();
    });
    connect(&model, &AppModel::issueSelectionChanged, this, &IssuesSheet::refreshSelection);
    connect(&model, &AppModel::sessionChanged, this, &IssuesSheet::treeChanged);
    connect(&model, &AppModel::scanChanged, this, &IssuesSheet::treeChanged);
    // A running scan's new preview replaces the tree on screen without a new session.
    connect(&model.navigator(), &Navigator::rowsChanged, this, &IssuesSheet::treeChanged);
    connect(&model, &AppModel::hoveredIssueChanged, this, [this] {
        tableModel_->hovered = model_ ? model_->hoveredIssue() : std::nullopt;
        tableModel_->itemsChanged();
    });
    connect(&model, &AppModel::lastCopiedPathChanged, this, [this] {
        tableModel_->copiedPath = model_ ? model_->lastCopiedPath() : std::nullopt;
        tableModel_->itemsChanged();
    });
    connect(header, &QHeaderView::sectionResized, this, [this](int column) {
        if (column == detailsColumn) refreshHeights();
    });
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (syncing_ || !model_) return;
        const auto selected = table_->selectionModel()->selectedRows();
        std::optional<std::int64_t> id;
        if (!selected.isEmpty()) id = rows()[static_cast<std::size_t>(selected.front().row())].id;
        model_->setIssueSelection(id);
        refreshSelection();
    });
    connect(table_, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = table_->indexAt(at);
        if (!index.isValid()) return;
        // The menu is for the row under the click, whether or not it is selected.
        if (auto menu = contextMenu({rows()[static_cast<std::size_t>(index.row())].id})) {
            QMenu* shown = menu.release();
            shown->setAttribute(Qt::WA_DeleteOnClose);
            shown->popup(table_->viewport()->mapToGlobal(at));
        }
    });
    tableModel_->hovered = model.hoveredIssue();
    tableModel_->copiedPath = model.lastCopiedPath();
    reload();
}

IssuesSheet::~IssuesSheet() { rows_.cancel(); }

const std::vector<IssueRows::Row>& IssuesSheet::rows() const { return *tableModel_->rows; }

bool IssuesSheet::showsHelp() const { return help_ != nullptr; }

void IssuesSheet::reload() {
    if (!model_ || !tree_) return;
    auto make = [tree = tree_, home = model_->homeDirectory().fileSystemPath(), order = model_->issuesSort()] {
        auto made = IssueRows::make(*tree, home);
        IssueRows::sort(made, order);
        return made;
    };
    rows_.request(this, tree_->issues().size(), std::move(make),
                  [this](BackgroundRows<IssueRows::Row>::Rows rows) { showRows(std::move(rows)); });
}

void IssuesSheet::showRows(BackgroundRows<IssueRows::Row>::Rows rows) {
    const bool wasSyncing = std::exchange(syncing_, true);
    detailsRow_.reset();
    tableModel_->setRows(std::move(rows));
    syncing_ = wasSyncing;
    if (auto* message = frame_->messageLabel()) message->setText(QString::fromStdString(IssueRows::countsLine(this->rows())));
    heightsWidth_ = -1;
    refreshHeights();
    refreshSelection();
}

std::optional<int> IssuesSheet::rowOfId(std::int64_t id) const {
    const auto& all = rows();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].id == id) return static_cast<int>(i);
    }
    return std::nullopt;
}

void IssuesSheet::refreshSelection() {
    if (!model_) return;
    const auto selected = model_->issueSelection();
    const auto row = selected ? rowOfId(*selected) : std::nullopt;
    const bool wasSyncing = std::exchange(syncing_, true);
    if (row) {
        table_->selectionModel()->select(tableModel_->index(*row, 0),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        table_->selectionModel()->clearSelection();
    }
    syncing_ = wasSyncing;
    // Cells cannot select text, so the selected row's details become a label that can.
    if (detailsRow_ && detailsRow_ != row && *detailsRow_ < tableModel_->rowCount()) {
        table_->setIndexWidget(tableModel_->index(*detailsRow_, detailsColumn), nullptr);
    }
    detailsRow_.reset();
    if (row) {
        if (!table_->indexWidget(tableModel_->index(*row, detailsColumn))) {
            auto* label = new QLabel(QString::fromStdString(rows()[static_cast<std::size_t>(*row)].message));
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
            label->setContentsMargins(3, 0, 3, 0);
            label->setForegroundRole(QPalette::HighlightedText);
            table_->setIndexWidget(tableModel_->index(*row, detailsColumn), label);
        }
        detailsRow_ = row;
    }
}

void IssuesSheet::treeChanged() {
    if (!model_) return;
    const auto current = model_->tree();
    if (!current || current == tree_) return;
    // Ids are positions in a tree's list of issues: in another tree they name other items.
    tree_ = current;
    model_->setIssueSelection(std::nullopt);
    model_->setHoveredIssue(std::nullopt);
    pointerRow_.reset();
    reload();
}

void IssuesSheet::refreshHeights() {
    const int width = table_->columnWidth(detailsColumn);
    if (width == heightsWidth_) return;
    heightsWidth_ = width;
    heights_.clear();
    const QFontMetrics metrics(table_->font());
    const auto& all = rows();
    QHeaderView* vertical = table_->verticalHeader();
    for (std::size_t i = 0; i < all.size(); ++i) {
        auto [found, added] = heights_.try_emplace(all[i].message, minimumRowHeight);
        if (added) {
            const QRect needed = metrics.boundingRect(QRect(0, 0, std::max(width - 8, 20), 100000),
                                                      Qt::TextWordWrap, QString::fromStdString(all[i].message));
            found->second = std::max(minimumRowHeight, needed.height() + 10);
        }
        const int row = static_cast<int>(i);
        if (found->second != minimumRowHeight || vertical->sectionSize(row) != minimumRowHeight) {
            vertical->resizeSection(row, found->second);
        }
    }
}

void IssuesSheet::hoverRow(std::optional<std::int64_t> id) {
    if (!model_ || pointerRow_ == id) return;
    if (pointerRow_ && model_->hoveredIssue() == pointerRow_) model_->setHoveredIssue(std::nullopt);
    pointerRow_ = id;
    if (id && model_->hoveredIssue() != id) model_->setHoveredIssue(id);
}

bool IssuesSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const QModelIndex index = table_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            hoverRow(index.isValid() ? std::optional<std::int64_t>(rows()[static_cast<std::size_t>(index.row())].id)
                                     : std::nullopt);
        } else if (event->type() == QEvent::Leave) {
            hoverRow(std::nullopt);
        }
    }
    return QDialog::eventFilter(watched, event);
}

std::unique_ptr<QMenu> IssuesSheet::contextMenu(const std::vector<std::int64_t>& ids) {
    if (ids.empty() || !tree_) return nullptr;
    const auto row = rowOfId(ids.front());
    auto menu = std::make_unique<QMenu>(this);
    if (!row) return menu;
    const auto& issue = rows()[static_cast<std::size_t>(*row)];
    const auto node = issue.node;
    if (node.rawValue < 0 || node.rawValue >= tree_->nodeCount()) return menu;
    const std::string path = tree_->url(node).fileSystemPath();
    std::weak_ptr<const sablemere::ScanTree> tree = tree_;
    QAction* reveal = menu->addAction(ItemStyle::literalTitle(QString::fromStdString(localized("Show in Finder"))));
    connect(reveal, &QAction::triggered, this, [this, node, tree] {
        // The node is of the sheet's tree: it is shown only while that tree is on screen.
        if (!model_ || !actions_.revealInFinder || tree.lock() != model_->tree()) return;
        actions_.revealInFinder({node});
    });
    QAction* copy = menu->addAction(ItemStyle::literalTitle(QString::fromStdString(localized("Copy Path"))));
    connect(copy, &QAction::triggered, this, [this, path] {
        if (actions_.copyPath) actions_.copyPath(path);
    });
    return menu;
}

}  // namespace ferrowind
