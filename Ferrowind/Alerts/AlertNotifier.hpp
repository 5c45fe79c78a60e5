#pragma once
#include <functional>
#include <string>

#include <QObject>

namespace ferrowind {

/// How the space watch reaches the desktop's notifications. An object with identity: the watch asks
/// for permission once per notifier and ignores answers of a notifier it no longer uses. Every completion
/// is called exactly once, later, on the GUI thread.
class AlertNotifier : public QObject {
    Q_OBJECT

public:
    using Completion = std::function<void(bool)>;

    using QObject::QObject;
    ~AlertNotifier() override;

    /// Completes with whether alerts with sound may be shown.
    virtual void requestPermission(Completion completion) = 0;
    /// Completes with whether notifications are allowed now.
    virtual void readPermission(Completion completion) = 0;
    /// Shows a notification at once; one with the identifier of an earlier one replaces it. Completes
    /// with whether it was handed over without error. A click on it opens `path`.
    virtual void post(const std::string& identifier, const std::string& title, const std::string& body,
                      const std::string& path, Completion completion) = 0;
};

}  // namespace ferrowind
