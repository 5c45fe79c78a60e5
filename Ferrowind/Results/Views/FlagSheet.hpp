#pragma once
#include <functional>
#include <memory>
#include <optional>

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

namespace ferrowind {

/// A window-modal dialog over `owner` that is open exactly while the model says so: `key` names what is
/// shown (none: nothing), a new key replaces the dialog, and Done, Escape or closing the dialog call
/// `clear`. The dialog is made by `make` each time it opens.
class FlagSheet : public QObject {
    Q_OBJECT
public:
    using Key = std::function<std::optional<QString>()>;
    using Make = std::function<std::unique_ptr<QDialog>()>;

    FlagSheet(QWidget* owner, Key key, std::function<void()> clear, Make make);
    ~FlagSheet() override;

    /// Opens, replaces or closes the dialog to match the key.
    void refresh();
    QDialog* dialog() const { return dialog_; }

private:
    void close();

    QPointer<QWidget> owner_;
    Key key_;
    std::function<void()> clear_;
    Make make_;
    QPointer<QDialog> dialog_;
    std::optional<QString> shownKey_;
};

}  // namespace ferrowind
