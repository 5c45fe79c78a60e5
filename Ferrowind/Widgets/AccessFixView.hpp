#pragma once
#include <functional>
#include <string>

#include <QFrame>

#include "SablemereCore/Scan/InaccessibleSummary.hpp"

namespace ferrowind {

class InaccessibleHelp;

/// The popup of a measurement warning: the item's explanation, the help for what lies below it, and
/// "Rescan". It closes when the user clicks elsewhere, and before "Rescan" asks the model.
class AccessFixView : public QFrame {
    Q_OBJECT
public:
    AccessFixView(const std::string& explanation, const sablemere::InaccessibleSummary& summary,
                  std::function<void()> rescan, QWidget* parent = nullptr);

    /// Shows the popup under `anchor`'s rectangle (global coordinates), kept on the anchor's screen.
    void popUp(const QRect& anchor);

private:
    std::function<void()> rescan_;
};

}  // namespace ferrowind
