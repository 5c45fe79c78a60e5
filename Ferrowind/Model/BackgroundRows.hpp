#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QObject>

#include "Ferrowind/Model/BackgroundWork.hpp"

namespace ferrowind {

/// Makes and sorts the rows of a table: in place for a few rows, off the GUI thread for many, so that a
/// large table never holds the window up. Until the rows land the table keeps what it shows; a request
/// made later drops the result of an earlier one.
template <class Row>
class BackgroundRows {
public:
    /// The rows made on the GUI thread at most.
    static constexpr std::size_t largestForeground = 5000;
    using Rows = std::shared_ptr<const std::vector<Row>>;

    /// `make` must be safe to run on another thread: it holds its own copies of what it reads.
    void request(QObject* context, std::size_t expectedRows, std::function<std::vector<Row>()> make,
                 std::function<void(Rows)> deliver) {
        cancel();
        const std::int64_t generation = ++generation_;
        if (expectedRows <= largestForeground) {
            deliver(std::make_shared<const std::vector<Row>>(make()));
            return;
        }
        running_ = true;
        handle_ = BackgroundWork::run<Rows>(
            WorkPriority::userInitiated, context,
            std::function<Rows()>([make = std::move(make)] { return std::make_shared<const std::vector<Row>>(make()); }),
            std::function<void(Rows)>([this, generation, deliver = std::move(deliver)](Rows rows) {
                if (generation != generation_) return;
                running_ = false;
                deliver(std::move(rows));
            }));
    }

    void cancel() {
        if (handle_) handle_.cancel();
        handle_ = WorkHandle();
        running_ = false;
    }

    bool isRunning() const { return running_; }

private:
    WorkHandle handle_;
    std::int64_t generation_ = 0;
    bool running_ = false;
};

}  // namespace ferrowind
