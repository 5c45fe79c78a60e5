#pragma once
#include "SablemereCore/Platform/MainExecutor.hpp"

#include <QPointer>

class QObject;

namespace ferrowind {

/// Runs the core's main-thread work on the Qt GUI thread, through the event loop of `context`
/// (the application object). Work posted after the context is gone is dropped.
class QtMainExecutor final : public sablemere::MainExecutor {
public:
    explicit QtMainExecutor(QObject* context);
    void post(std::function<void()> work) override;
    bool isMainThread() const override;

private:
    QPointer<QObject> context_;
};

}  // namespace ferrowind
