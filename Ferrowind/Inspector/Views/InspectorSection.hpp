#pragma once
#include <string>

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace ferrowind {

/// The titled frame of an inspector section: a divider, the title with its symbol in small secondary
/// letters, then the section's own content.
class InspectorSection final : public QWidget {
    Q_OBJECT
public:
    InspectorSection(std::string_view systemImage, QWidget* content, QWidget* parent = nullptr);

    void setTitle(const std::string& title);
    QString title() const;
    QWidget* content() const { return content_; }

private:
    QLabel* title_;
    QWidget* content_;
};

}  // namespace ferrowind
