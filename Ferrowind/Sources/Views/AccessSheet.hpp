#pragma once
#include <functional>

#include <QDialog>

#include "Ferrowind/Sources/AccessRequest.hpp"

namespace ferrowind {

class SheetLayout;

/// Before a disk or the home folder is first read: which windows come next and what to click in each, as
/// numbered steps with a picture of each window. "Continue" (Return) runs `proceed`, "Cancel" (Escape or
/// closing) runs `cancel`; either once, when the dialog finishes.
class AccessSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 520;

    AccessSheet(AccessRequest request, std::function<void()> proceed, std::function<void()> cancel,
                QWidget* parent = nullptr);

    const AccessRequest& request() const { return request_; }
    SheetLayout* frame() const { return frame_; }

    static QString message(const AccessRequest& request);
    static QString accessoryNote(const AccessRequest& request);

private:
    AccessRequest request_;
    SheetLayout* frame_ = nullptr;
};

}  // namespace ferrowind
