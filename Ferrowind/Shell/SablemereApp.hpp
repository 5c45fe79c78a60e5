#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace sablemere {
class Calendar;
class HistoryStore;
}  // namespace sablemere

namespace ferrowind {

/// The application: makes the model and every long-lived service in a fixed order and wires them to one
/// another.
class SablemereApp {
public:
    static constexpr std::int64_t historySizeLimit = 200'000'000;

    /// The steps of start-up. The application's own services implement them; a test records their order.
    class Services {
    public:
        virtual ~Services() = default;
        virtual void makeModel() = 0;
        virtual void makeNotifier() = 0;
        virtual std::shared_ptr<sablemere::HistoryStore> makeHistoryStore(const std::filesystem::path& directory,
                                                                          const sablemere::Calendar& calendar,
                                                                          std::int64_t sizeLimit) = 0;
        virtual void setHistory(std::shared_ptr<sablemere::HistoryStore> store) = 0;
        virtual void connectHistory() = 0;
        virtual void makeDailyScans() = 0;
        virtual void startDailyScans() = 0;
        virtual void setSpaceWatchNotifier() = 0;
        /// `open` is what a click on an alert notification does with the alert's path.
        virtual void setNotifierOpen(std::function<void(const std::string& path)> open) = 0;
        virtual void startSpaceWatch() = 0;
        virtual void startAgentListener() = 0;

        // What a click on an alert notification uses.
        virtual void setActivationPolicyRegular() = 0;
        virtual void activateApplication() = 0;
        virtual void openAlertPath(const std::string& path) = 0;
    };

    /// Runs start-up on `services`: model, notifier, history store (folder histories removed first), daily
    /// snapshots, alerts, then the agent listener last, when everything it answers from is ready.
    static void start(Services& services, const std::filesystem::path& historyDirectory,
                      const sablemere::Calendar& calendar);

    /// "History" in the application's data folder.
    static std::filesystem::path historyDirectory();
};

}  // namespace ferrowind
