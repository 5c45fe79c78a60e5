#pragma once
#include <functional>

#include <QToolButton>

namespace ferrowind {

/// The copy-path glyph: a borderless 22 × 22 button that shows a check mark while its path is the one just
/// copied. Neither copied nor revealed, it draws nothing but still takes its place and its clicks.
class CopyPathSymbol : public QToolButton {
    Q_OBJECT
public:
    explicit CopyPathSymbol(QWidget* parent = nullptr);

    void setCopied(bool copied);
    void setRevealed(bool revealed);
    /// Whether the tooltip names the Copy Path command's shortcut (for the selected item's path).
    void setShowsShortcut(bool showsShortcut);
    void setAction(std::function<void()> copy);

    bool isCopied() const { return copied_; }
    bool isRevealed() const { return revealed_; }
    /// Whether the glyph is drawn: copied or revealed.
    bool isGlyphVisible() const { return copied_ || revealed_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    bool copied_ = false;
    bool revealed_ = false;
    bool showsShortcut_ = false;
    std::function<void()> copy_;
};

}  // namespace ferrowind
