#include "Ferrowind/Shell/DocumentOpener.hpp"

#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Platform/QuitSignals.hpp"
#include "SablemereCore/Platform/Logger.hpp"

namespace ferrowind {

namespace {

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
    auto* process = new QProcess(this);
    process->setProgram(program);
    process->setArguments({QString::fromStdString(url)});
    // The handler may run the application in the foreground and keep its streams for as long as that runs:
    // nothing it writes may pile up in a pipe nobody reads, so its output goes where ours goes.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // The handler, and the application it starts, stop at a quit signal as any program does: the mask that
    // keeps those signals for our own signal thread is not theirs to inherit.
    process->setChildProcessModifier([] { QuitSignals::unblockInThisThread(); });
    connect(process, &QProcess::errorOccurred, this, [process, failure, tell, this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        sablemere::log(sablemere::LogCategory::general, sablemere::LogLevel::error,
                       "documents: " + handler_ + " did not start: " + process->errorString().toStdString());
        tell(failure);
        process->deleteLater();
    });
    connect(process, &QProcess::finished, this,
            [process, failure, tell, this](int exitCode, QProcess::ExitStatus exitStatus) mutable {
                process->deleteLater();
                if (exitStatus == QProcess::NormalExit && exitCode == 0) return;
                failure.reason = Failure::Reason::handlerFailed;
                if (exitStatus == QProcess::NormalExit) failure.status = exitCode;
                sablemere::log(sablemere::LogCategory::general, sablemere::LogLevel::error,
                               "documents: " + handler_ + " failed with status " + std::to_string(exitCode) + " on " +
                                   sablemere::redacted(failure.location));
                tell(failure);
            });
    process->start();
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
