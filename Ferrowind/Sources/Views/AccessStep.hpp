#pragma once
#include <QString>
#include <QWidget>

namespace ferrowind {

/// One numbered step of the access sheet: the number in an accent circle, what to do, and a picture of the
/// window the step is about.
class AccessStep final : public QWidget {
    Q_OBJECT
public:
    enum class Thumbnail { openPanel, privacyAlert };

    /// `text` may hold one bold part marked "**…**"; `note` is the smaller line below it.
    AccessStep(int number, Thumbnail thumbnail, const QString& text, const QString& note, QWidget* parent = nullptr);

    /// "Cancel" and "Scan" for the open panel, "Don't Allow" and "Allow" for the privacy alert.
    static QStringList buttons(Thumbnail thumbnail);
    /// The text as rich text, everything but the bold part escaped.
    static QString richText(const QString& text);
};

}  // namespace ferrowind
