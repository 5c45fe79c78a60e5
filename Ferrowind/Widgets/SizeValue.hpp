#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include <QWidget>

class QLabel;

namespace ferrowind {

/// A size with its exact byte count under it ("12,345,678 bytes"), which the user can select and copy.
class SizeValue : public QWidget {
    Q_OBJECT
public:
    explicit SizeValue(QWidget* parent = nullptr);

    void setValue(const std::string& text, std::optional<std::int64_t> bytes);

    /// The line under the size: the count with the locale's grouping and " bytes".
    static std::string bytesText(std::int64_t bytes);

    QLabel* textLabel() const { return text_; }
    QLabel* bytesLabel() const { return bytes_; }

private:
    QLabel* text_;
    QLabel* bytes_;
};

}  // namespace ferrowind
