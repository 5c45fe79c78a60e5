#pragma once
// The window's views over a real model on a described machine ("/" only), with scripted scanners: the
// QApplication first, then the model's fixture.
#include <memory>

#include <QTextDocument>

#include "tests/Ferrowind/Model/AppModelFixture.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/ScanRun.hpp"
#include "tests/Ferrowind/Shell/Views/ShellTestSupport.hpp"

namespace ferrowind::windowtest {

struct WidgetApplication {
    WidgetApplication() { shelltest::application(); }
};

/// What a tooltip shows, read the way Qt's tooltip label reads it: as markup when it looks like markup.
inline QString shownToolTip(const QString& tip) {
    QTextDocument document;
    if (Qt::mightBeRichText(tip)) document.setHtml(tip);
    else document.setPlainText(tip);
    return document.toPlainText();
}

class WindowTest : private WidgetApplication, public testing::AppModelTest {
protected:
    /// A folder of the startup disk opened as the source and a scripted scan of it started.
    ScanRun& startScan(const std::string& folder = "/home/ann") {
        model().setSource(folderSource(folder));
        model().startScan();
        return *model().scan();
    }
};

}  // namespace ferrowind::windowtest
