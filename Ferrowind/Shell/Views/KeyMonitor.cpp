#include "Ferrowind/Shell/Views/KeyMonitor.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>


namespace ferrowind {

KeyMonitor::KeyMonitor(AppModel* model, QObject* parent) : QObject(parent), model_(model) {}

KeyMonitor* KeyMonitor::install(AppModel* model) {
    // Owned by the model, so the filter goes with it.
    auto* monitor = new KeyMonitor(model, model);
    qApp->installEventFilter(monitor);
    return monitor;
}

AppModel::KeyContext KeyMonitor::contextFor(const QWidget* widget) {
    AppModel::KeyContext context;
    const QWidget* window = widget->window();
    context.hasWindow = window != nullptr;
    if (window) {
        const Qt::WindowType type = window->windowType();
        context.isToolWindow = type == Qt::Tool || type == Qt::Popup || type == Qt::ToolTip;
        // A window-modal dialog over this window, or this window being such a dialog.
        context.hasModalDialog = QApplication::activeModalWidget() != nullptr;
    }
    context.focusInTextField = qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
                               qobject_cast<const QPlainTextEdit*>(widget);
    context.focusOnButton = qobject_cast<const QAbstractButton*>(widget) != nullptr;
    return context;
}

bool KeyMonitor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !model_) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    // A key event travels up from the focus widget through its parents; only its first stop counts.
    QWidget* focus = QApplication::focusWidget();
    if (focus ? widget != focus : !widget->isWindow()) return false;

    const auto* key = static_cast<QKeyEvent*>(event);
    return model_->handleKey(key->key(), key->modifiers(), contextFor(widget));
}

}  // namespace ferrowind
