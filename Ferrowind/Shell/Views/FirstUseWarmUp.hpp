#pragma once
#include <cstddef>
#include <functional>
#include <vector>

#include <QObject>

#include "Ferrowind/Model/BackgroundWork.hpp"

namespace ferrowind {

/// What showing the first scan would otherwise do the first time, on the GUI thread and while the scan's
/// workers allocate beside it, done ahead of time once the window is up: the system's file types are read on a
/// worker (their first reading parses the type database's files, tens of milliseconds), then the icons of the
/// common kinds of item and the glyphs of each text style are made on the GUI thread, one piece a turn of its
/// event loop, so that no turn takes long and input is answered between them.
class FirstUseWarmUp final : public QObject {
public:
    explicit FirstUseWarmUp(QObject* parent = nullptr);
    ~FirstUseWarmUp() override;

    /// Begins; once only. GUI thread.
    void start();
    /// Every piece is done.
    bool isDone() const { return done_; }

private:
    void next();

    WorkHandle reading_;
    std::vector<std::function<void()>> pieces_;
    std::size_t made_ = 0;
    bool started_ = false;
    bool done_ = false;
};

}  // namespace ferrowind
