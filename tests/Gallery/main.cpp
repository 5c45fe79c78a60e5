// ferrowind_gallery: renders every registered view state to <out>/<state>.png with a fixed look, and checks
// the pictures. Usage:
//   ferrowind_gallery --out DIR [--only TEXT] [--check]   render (the states whose name holds TEXT), then check
//   ferrowind_gallery --check-only DIR                    check pictures made earlier
//   ferrowind_gallery --list                              the state names
#include "Gallery/GalleryFixtures.hpp"
#include "Gallery/GalleryState.hpp"
#include "Ferrowind/Model/BackgroundWork.hpp"
#include "Ferrowind/Platform/QtMainExecutor.hpp"
#include "Ferrowind/Platform/TextClock.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QLocale>
#include <QStyleFactory>

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <set>
#include <string>
#include <string_view>

using namespace ferrowind;
using namespace ferrowind::gallery;

namespace {

/// Fixes everything a picture could take from the machine it is made on, before Qt reads it.
void fixEnvironment() {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ::setenv("LANG", "en_US.UTF-8", 1);
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    ::setenv("LANGUAGE", "en_US", 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QT_SCALE_FACTOR", "1", 1);
    ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    ::unsetenv("QT_STYLE_OVERRIDE");
    ::unsetenv("QT_QPA_PLATFORMTHEME");
}

void fixLook(QApplication& application) {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(10);
    QApplication::setFont(font);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // No icon theme: every symbol shows its drawn stand-in, as on a machine without one.
    QIcon::setThemeSearchPaths({});
    QIcon::setThemeName(QString());
    application.setApplicationName(QStringLiteral("Ferrowind"));
}

bool nameIsValid(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    return true;
}

QImage render(const State& state, Fixtures& fixtures) {
    QApplication::setPalette(Theme::referencePalette(state.appearance));
    const QFont body = QApplication::font();
    if (state.bodyPoints != body.pointSizeF()) {
        QFont font = body;
        font.setPointSizeF(state.bodyPoints);
        QApplication::setFont(font);
    }
    std::unique_ptr<QWidget> widget = state.make(fixtures);
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->resize(state.size);
    widget->show();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    QImage image;
    if (state.scale == 1) {
        image = widget->grab().toImage();
    } else {
        // As grab() draws on a screen of that density: the same layout, every pixel of it `scale` times over.
        QPixmap pixmap(state.pictureSize());
        pixmap.setDevicePixelRatio(state.scale);
        pixmap.fill(Qt::transparent);
        widget->render(&pixmap, QPoint(), QRegion(QRect(QPoint(), state.size)),
                       QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
        image = pixmap.toImage();
    }
    widget.reset();
    QApplication::processEvents();
    QApplication::setFont(body);
    return image;
}

/// Empty when the picture is sound, else what is wrong with it.
std::string problemWith(const State& state, const QDir& folder) {
    const QString path = folder.filePath(QString::fromStdString(state.name + ".png"));
    QImage image;
    if (!image.load(path)) return "missing or unreadable: " + path.toStdString();
    if (image.size() != state.pictureSize()) {
        return "size " + std::to_string(image.width()) + "x" + std::to_string(image.height()) + ", expected " +
               std::to_string(state.pictureSize().width()) + "x" + std::to_string(state.pictureSize().height());
    }
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb first = pixels.pixel(0, 0);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            if (line[x] != first) return {};
        }
    }
    return "one colour only";
}

int usage() {
    std::cerr << "usage: ferrowind_gallery --out DIR [--only TEXT] [--check] | --check-only DIR | --list\n";
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    fixEnvironment();
    std::string out, only;
    bool check = false, checkOnly = false, list = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--out" && i + 1 < argc) out = argv[++i];
        else if (argument == "--only" && i + 1 < argc) only = argv[++i];
        else if (argument == "--check") check = true;
        else if (argument == "--check-only" && i + 1 < argc) { out = argv[++i]; checkOnly = true; }
        else if (argument == "--list") list = true;
        else return usage();
    }
    if (!list && out.empty()) return usage();

    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    // Whichever way main returns, the work the states left on the pools is done or refused before the
    // fixtures and the application that it reads go.
    struct Drained {
        ~Drained() { BackgroundWork::closeAndWait(); }
    } drained;
    fixLook(application);
    // Short dates carry their year by the fixtures' clock, not by the day the gallery runs.
    TextClock::set(std::make_shared<const sablemere::FixedClock>(sablemere::Date::fromUnixSeconds(Fixtures::nowUnixSeconds)));
    // States with a model post their main-thread work through Qt, as the application does.
    sablemere::setMainExecutor(std::make_shared<QtMainExecutor>(&application));

    int failures = 0;
    std::set<std::string> seen;
    for (const State& state : states()) {
        if (!nameIsValid(state.name) || !seen.insert(state.name).second) {
            std::cerr << "gallery: bad or repeated state name \"" << state.name << "\"\n";
            ++failures;
        }
    }
    if (list) {
        for (const State& state : states()) std::cout << state.name << "\n";
        return failures == 0 ? 0 : 1;
    }

    QDir folder(QString::fromStdString(out));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::cerr << "gallery: cannot create " << out << "\n";
        return 1;
    }
    Fixtures fixtures;
    if (check) {
        // The shared fixtures must build even before a state uses them.
        if (!fixtures.tree() || fixtures.history()->sources().size() != 1) {
            std::cerr << "gallery: the fixtures are incomplete\n";
            ++failures;
        }
    }
    int rendered = 0;
    for (const State& state : states()) {
        if (!only.empty() && state.name.find(only) == std::string::npos) continue;
        if (!checkOnly) {
            const QImage image = render(state, fixtures);
            const QString path = folder.filePath(QString::fromStdString(state.name + ".png"));
            if (!image.save(path)) {
                std::cerr << "gallery: cannot write " << path.toStdString() << "\n";
                ++failures;
                continue;
            }
            ++rendered;
        }
        if (check || checkOnly) {
            if (const std::string problem = problemWith(state, folder); !problem.empty()) {
                std::cerr << "gallery: " << state.name << ": " << problem << "\n";
                ++failures;
            }
        }
    }
    if (!checkOnly) std::cout << "gallery: " << rendered << " states in " << out << "\n";
    return failures == 0 ? 0 : 1;
}
