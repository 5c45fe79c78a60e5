/*
 * Hands a URL to an external program and reports back only when that did not work. The program is
 * looked up first, then started detached. Three outcomes lead to a report: no executable found, a
 * start that fails, and an ending by a signal or with a status other than 0. They all go through
 * one deferred callback carrying a filled-in Failure, which explanation can turn into text for the
 * user.
 */
#include "Ferrowind/Shell/DocumentOpener.hpp"

#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Platform/DetachedProcess.hpp"
#include "SablemereCore/Platform/Logger.hpp"

namespace ferrowind {

namespace {

// A handler containing a slash is taken as a path and never searched for in PATH; both ways yield
// an empty string when nothing executable is found.
QString programPath(const std::string& handler) {
    const QString name = QString::fromStdString(handler);
    if (name.contains(QLatin1Char('/'))) {
        const QFileInfo file(name);
        return file.isFile() && file.isExecutable() ? file.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(name);
}

}  // namespace

DocumentOpener::DocumentOpener(std::string handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {}

std::string DocumentOpener::locationOf(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url));
    return parsed.isLocalFile() ? parsed.toLocalFile().toStdString() : url;
}

void DocumentOpener::open(const std::string& url, FailureHandler failed) {
    Failure failure;
    failure.location = locationOf(url);
    // Told after this call returns, as a handler that fails later is.
    const auto tell = [self = QPointer<DocumentOpener>(this), failed](Failure made) {
        // The opener is the timer's context, so a report still waiting is dropped when the opener
        // is destroyed first.
        QTimer::singleShot(0, self, [failed, made = std::move(made)] {
            if (failed) failed(made);
        });
    };
    const QString program = programPath(handler_);
    if (program.isEmpty()) {
        sablemere::log(sablemere::LogCategory::general, sablemere::LogLevel::error,
                       "documents: no " + handler_ + " to open " + sablemere::redacted(failure.location));
        tell(std::move(failure));
        return;
    }
    // The handler, and the application it may run in the foreground, are the user's: they stay open when
    // Ferrowind quits, and their output goes where ours goes, so that nothing piles up in a pipe nobody reads.
    const auto self = QPointer<DocumentOpener>(this);
    // The callback holds its own copy of failure, so moving the local one after a failed start
    // does not disturb it.
    const auto started = DetachedProcess::start(
        program.toStdString(), {url}, [self, failure, tell](const DetachedProcess::Ending& ending) mutable {
            // After a signal the status is empty, and an empty optional does not equal 0, so that
            // ending counts as a failure too.
            if (!self || ending.status == 0) return;
            failure.reason = Failure::Reason::handlerFailed;
            failure.status = ending.status;
            sablemere::log(sablemere::LogCategory::general, sablemere::LogLevel::error,
                           "documents: " + self->handler_ + " failed with status " +
                               (ending.status ? std::to_string(*ending.status) : std::string("(a signal)")) +
                               " on " + sablemere::redacted(failure.location));
            tell(std::move(failure));
        });
    // A value here is the error text of a failed start; the reason then stays at its default,
    // noHandler.
    if (started) {
        sablemere::log(sablemere::LogCategory::general, sablemere::LogLevel::error,
                       "documents: " + handler_ + " did not start: " + *started);
        tell(std::move(failure));
    }
}

std::string DocumentOpener::explanation(const Failure& failure) {
    std::string why;
    switch (failure.reason) {
    case Failure::Reason::noHandler:
        why = localized("xdg-open isn't installed, and nothing else here opens documents.");
        break;
    case Failure::Reason::handlerFailed:
        why = failure.status ? localized("xdg-open found no application to open it (status %1).",
                                         {std::to_string(*failure.status)})
                             : localized("xdg-open ended before it opened it.");
        break;
    }
    return why + "\n\n" + localized("You can read it here:") + "\n" + failure.location;
}

}  // namespace ferrowind
