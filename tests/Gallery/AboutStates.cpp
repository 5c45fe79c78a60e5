// Help › About Ferrowind, and the box that says a document of the Help menu did not open.
#include <optional>
#include <tuple>

#include <QVBoxLayout>

#include "Ferrowind/Shell/DocumentOpener.hpp"
#include "Ferrowind/Shell/Views/AboutDialog.hpp"
#include "Ferrowind/Shell/Views/DocumentOpenFailure.hpp"
#include "Gallery/GalleryState.hpp"

namespace ferrowind::gallery {

namespace {

/// A dialog drawn as a plain widget at the state's size, as its window would show it.
std::unique_ptr<QWidget> framed(QDialog* dialog) {
    auto holder = std::make_unique<QWidget>();
    holder->setAutoFillBackground(true);
    dialog->setParent(holder.get());
    dialog->setWindowFlags(Qt::Widget);
    auto* layout = new QVBoxLayout(holder.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dialog);
    return holder;
}

const bool registered = [] {
    addAtEachDensity("about-box", QSize(400, 330), [](Fixtures&) {
        return framed(new AboutDialog({{"Ferrowind Support", "file:///usr/share/doc/ferrowind/README.md"},
                                       {"Privacy Policy", "file:///usr/share/doc/ferrowind/PRIVACY.md"}},
                                      {}));
    });
    for (const auto& [name, reason, status] :
         {std::tuple{"document-not-opened-no-handler", DocumentOpener::Failure::Reason::noHandler, std::optional<int>()},
          std::tuple{"document-not-opened-handler-failed", DocumentOpener::Failure::Reason::handlerFailed,
                     std::optional<int>(3)}}) {
        addInBothAppearances(name, QSize(520, 230), [reason = reason, status = status](Fixtures&) {
            const DocumentOpener::Failure failure{reason, status, "/usr/share/doc/ferrowind/<b>PRIVACY</b>.md"};
            return framed(new DocumentOpenFailure("Privacy Policy", failure));
        });
    }
    return true;
}();

}  // namespace

}  // namespace ferrowind::gallery
