#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include <string_view>
#include "SablemereCore/Scan/InaccessibleSummary.hpp"

namespace ferrowind {

/// A boxed list with one row per kind of unreadable item found: a count, a sentence of advice and, on a
/// tooltip, a few examples. Linux has no per-application privacy settings, so no row offers a button.
class InaccessibleHelp : public QWidget {
    Q_OBJECT
public:
    struct Row {
        /// "folders", "apps", "protected", "system" or "denied".
        std::string id;
        /// The symbol drawn before the row (a `SymbolIcons` name).
        std::string_view symbol = "lock";
        std::string title;
        /// None for the folders row, which names its folders in its title.
        std::optional<std::int64_t> count;
        std::string detail;
        std::vector<std::string> examples;

        friend bool operator==(const Row&, const Row&) = default;
    };

    /// At most five rows, always in the order of the ids above.
    static std::vector<Row> rows(const sablemere::InaccessibleSummary& summary);
    /// The row's tooltip: empty without examples, else "Such as " and the examples.
    static std::string help(const Row& row);

    explicit InaccessibleHelp(QWidget* parent = nullptr);
    void setSummary(const sablemere::InaccessibleSummary& summary);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    sablemere::InaccessibleSummary summary_;
    QWidget* body_ = nullptr;
};

}  // namespace ferrowind
