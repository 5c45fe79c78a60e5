#pragma once
#include <functional>
#include <string>
#include <vector>

#include <QDialog>

class QPushButton;

namespace ferrowind {

/// Help › About Ferrowind: the program's name, version and what it is, its licence as the project states
/// it, and the project's documents, each opened by a button.
class AboutDialog final : public QDialog {
    Q_OBJECT

public:
    struct Document {
        std::string title;
        std::string url;
    };
    using Open = std::function<void(const Document& document)>;

    AboutDialog(std::vector<Document> documents, Open open, QWidget* parent = nullptr);

    /// The line that says what Ferrowind is, as its desktop entry says it.
    static std::string summary();
    /// The licence line: the licence the build names, or that none is stated.
    static std::string licenceText(const std::string& licence);
    /// The licence this build names (the CMake setting FERROWIND_LICENSE); empty where the project states none.
    static std::string configuredLicence();

    /// Every text on the dialog, top to bottom, for tests.
    std::vector<QString> texts() const;
    std::vector<QPushButton*> documentButtons() const { return documentButtons_; }

private:
    std::vector<QPushButton*> documentButtons_;
};

}  // namespace ferrowind
