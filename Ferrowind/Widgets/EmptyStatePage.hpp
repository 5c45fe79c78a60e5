#pragma once
#include <QWidget>

class QIcon;
class QLabel;
class QVBoxLayout;

namespace ferrowind {

/// What stands in place of a list that has nothing to show: a symbol, a title and a description, centred,
/// with room for actions below. All texts are plain.
class EmptyStatePage : public QWidget {
    Q_OBJECT
public:
    explicit EmptyStatePage(QWidget* parent = nullptr);

    void setContent(const QIcon& symbol, const QString& title, const QString& description);
    /// The column under the description that holds the page's actions, each added with its alignment.
    QVBoxLayout& actions() const { return *actions_; }

    QLabel& symbolLabel() const { return *symbol_; }
    QLabel& titleLabel() const { return *title_; }
    QLabel& descriptionLabel() const { return *description_; }

private:
    QLabel* symbol_;
    QLabel* title_;
    QLabel* description_;
    QVBoxLayout* actions_;
};

}  // namespace ferrowind
