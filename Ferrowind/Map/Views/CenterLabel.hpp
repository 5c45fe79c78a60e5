#pragma once
#include <optional>

#include <QString>
#include <QWidget>

namespace ferrowind {

/// The text in the disc at the middle of the map: the folder's name, its size in large type and an optional
/// caption, behind an upward chevron when the centre leads up a level. It takes no pointer events: the map
/// under it handles the click.
class CenterLabel final : public QWidget {
    Q_OBJECT

public:
    struct Content {
        QString title;
        QString size;
        std::optional<QString> caption;
        bool canGoUp = false;
        friend bool operator==(const Content&, const Content&) = default;
    };
    /// How the content fits the label's width: the texts as drawn and the scale of the size line.
    struct Fitted {
        QString title;
        QString size;
        double sizeScale = 1;
        std::optional<QString> caption;
        bool showsChevron = false;
        int lineCount = 0;
    };

    explicit CenterLabel(QWidget* parent = nullptr);

    void setContent(Content content);
    const Content& content() const { return content_; }
    Fitted fitted() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Content content_;
};

}  // namespace ferrowind
