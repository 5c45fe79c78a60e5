#pragma once
#include <QStringList>
#include <QWidget>

namespace ferrowind {

/// A small picture of a window that is about to come: a frame with placeholder lines and its buttons at
/// the bottom right, the last one drawn as the default button in the accent colour.
class WindowThumbnail final : public QWidget {
    Q_OBJECT
public:
    static constexpr int thumbnailWidth = 118;
    static constexpr int thumbnailHeight = 62;

    explicit WindowThumbnail(QStringList buttons, QWidget* parent = nullptr);

    const QStringList& buttons() const { return buttons_; }
    QSize sizeHint() const override { return {thumbnailWidth, thumbnailHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList buttons_;
};

}  // namespace ferrowind
