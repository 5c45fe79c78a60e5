#pragma once
#include <string>

#include <QMessageBox>

#include "Ferrowind/Shell/DocumentOpener.hpp"

namespace ferrowind {

/// Says in the window that a document of the Help menu or the About box did not open, why, and where it
/// is, so that it can be read another way.
class DocumentOpenFailure final : public QMessageBox {
    Q_OBJECT

public:
    DocumentOpenFailure(const std::string& title, const DocumentOpener::Failure& failure, QWidget* parent = nullptr);

    /// Shows one over `parent`, window-modal, gone when closed.
    static DocumentOpenFailure* present(const std::string& title, const DocumentOpener::Failure& failure, QWidget* parent);
};

}  // namespace ferrowind
