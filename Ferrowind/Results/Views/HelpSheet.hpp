#pragma once
#include <memory>
#include <string>
#include <vector>

#include <QDialog>

namespace ferrowind {

/// A help text in the common sheet frame with a Done button, 420 wide and as high as its text.
class HelpSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 420;

    HelpSheet(const std::string& title, const std::vector<std::string>& paragraphs, QWidget* parent = nullptr);

    /// "How sizes are measured".
    static std::unique_ptr<HelpSheet> sizeHelp();
    /// "Why totals differ".
    static std::unique_ptr<HelpSheet> discrepancyHelp();
    static std::vector<std::string> sizeHelpParagraphs();
    static std::vector<std::string> discrepancyHelpParagraphs();
};

}  // namespace ferrowind
