#pragma once
#include <string>

#include <QPointer>
#include <QWidget>

namespace ferrowind {

class AppModel;
class CopyPathSymbol;

/// The copy-path control beside a path: copies it through the model and shows a check mark for as long as
/// the model marks this path as the one just copied.
class CopyPathButton : public QWidget {
    Q_OBJECT
public:
    /// `path` as the file system writes it (not shortened with "~"); `isSelectedItem` names the Copy Path
    /// command's shortcut in the tooltip.
    CopyPathButton(AppModel& model, std::string path, bool isSelectedItem, QWidget* parent = nullptr);

    void setPath(std::string path);
    const std::string& path() const { return path_; }
    /// Shows the glyph although nothing was copied.
    void setRevealed(bool revealed);

    CopyPathSymbol& symbol() const { return *symbol_; }

private:
    void refresh();

    QPointer<AppModel> model_;
    std::string path_;
    std::string canonical_;
    CopyPathSymbol* symbol_;
};

}  // namespace ferrowind
