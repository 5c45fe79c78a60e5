#pragma once
#include <QWidget>

namespace ferrowind {

class AppModel;

/// The path of the folder on screen: the root's name and the folders below it, joined by " › ", on one
/// line, cut at the head when it doesn't fit.
class PathBar final : public QWidget {
    Q_OBJECT

public:
    explicit PathBar(AppModel& model, QWidget* parent = nullptr);

    void setRootName(QString rootName);
    QString text() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppModel& model_;
    QString rootName_;
};

}  // namespace ferrowind
