/*
 * Queues work on the context object's event loop, even when posted from that very thread, so it
 * never runs inside `post`; a weak pointer lets both methods notice that the context is gone.
 */
#include "Ferrowind/Platform/QtMainExecutor.hpp"

#include <QObject>
#include <QThread>

namespace ferrowind {

QtMainExecutor::QtMainExecutor(QObject* context) : context_(context) {}

void QtMainExecutor::post(std::function<void()> work) {
    QObject* context = context_.data();
    if (context == nullptr) return;
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

bool QtMainExecutor::isMainThread() const {
    const QObject* context = context_.data();
    return context != nullptr && QThread::currentThread() == context->thread();
}

}  // namespace ferrowind
