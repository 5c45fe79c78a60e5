#include "Ferrowind/Sources/Views/OpenPanelDialog.hpp"

#include <QFile>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSortFilterProxyModel>

#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"

namespace ferrowind {

namespace {

// The dialog names files as QString: the system's bytes are taken back through the file name encoding, and
// the path goes on in the stored form.
sablemere::FileURL urlOf(const QString& path) {
    return sablemere::FileURL::directory(sablemere::storedForm(QFile::encodeName(path).toStdString()));
}

/// Greys out the folders the confirmation refuses.
class RefusedFolders final : public QSortFilterProxyModel {
public:
    RefusedFolders(OpenPanel::ConfirmationDelegate delegate, QObject* parent)
        : QSortFilterProxyModel(parent), delegate_(std::move(delegate)) {}

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags flags = QSortFilterProxyModel::flags(index);
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (files == nullptr || !index.isValid()) return flags;
        if (!delegate_.shouldEnable(urlOf(files->filePath(mapToSource(index))))) {
            flags &= ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
        return flags;
    }

private:
    OpenPanel::ConfirmationDelegate delegate_;
};

void showAsWarning(QWidget* parent, const OpenPanel::Refusal& refusal) {
    QMessageBox box(QMessageBox::Warning, QString(), QString::fromStdString(refusal.description), QMessageBox::Ok,
                    parent);
    // Place names come from the disk: plain text, never markup. The informative text is read as markup whatever
    // the box's text format.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(ItemStyle::plainToolTip(refusal.recoverySuggestion));
    box.exec();
}

/// Puts `widget` in a new first row of the dialog's grid, above everything the dialog laid out.
void insertAtTop(QGridLayout* grid, QWidget* widget) {
    struct Placed {
        QLayoutItem* item;
        int row, column, rowSpan, columnSpan;
        Qt::Alignment alignment;
    };
    std::vector<Placed> placed;
    for (int i = grid->count() - 1; i >= 0; --i) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        QLayoutItem* item = grid->takeAt(i);
        placed.push_back({item, row, column, rowSpan, columnSpan, item->alignment()});
    }
    for (const auto& entry : placed) {
        grid->addItem(entry.item, entry.row + 1, entry.column, entry.rowSpan, entry.columnSpan, entry.alignment);
    }
    grid->addWidget(widget, 0, 0, 1, grid->columnCount());
}

}  // namespace

OpenPanelDialog::OpenPanelDialog(const OpenPanelRequest& request, QWidget* parent) : QFileDialog(parent) {
    sablemere::assertMainThread("OpenPanelDialog::OpenPanelDialog");
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly);
    // No new folders: the dialog only chooses.
    setOption(QFileDialog::ReadOnly);
    if (request.directory) setDirectory(QFile::decodeName(QByteArray::fromStdString(request.directory->diskPath())));
    setLabelText(QFileDialog::Accept, ItemStyle::literalTitle(tr("Scan")));

    message_ = new QLabel(QString::fromStdString(request.message), this);
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) insertAtTop(grid, message_);

    if (request.confirmsDirectory && request.directory) {
        delegate_.emplace(*request.directory);
        setProxyModel(new RefusedFolders(*delegate_, this));
    }
    showRefusal = [this](const OpenPanel::Refusal& refusal) { showAsWarning(this, refusal); };
}

std::optional<sablemere::FileURL> OpenPanelDialog::chosenURL() const {
    const QStringList files = selectedFiles();
    if (files.isEmpty() || files.front().isEmpty()) return std::nullopt;
    return urlOf(files.front());
}

void OpenPanelDialog::accept() {
    sablemere::assertMainThread("OpenPanelDialog::accept");
    if (delegate_) {
        if (const auto chosen = chosenURL()) {
            if (const auto refusal = delegate_->validate(*chosen)) {
                showRefusal(*refusal);
                return;
            }
        }
    }
    QFileDialog::accept();
}

}  // namespace ferrowind
