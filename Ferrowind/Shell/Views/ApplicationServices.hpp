#pragma once
#include <memory>
#include <optional>

#include "Ferrowind/Shell/AppDelegate.hpp"
#include "Ferrowind/Shell/SablemereApp.hpp"

namespace ferrowind {

class AppModel;
class DailyScans;
class SystemAlertNotifier;

/// The services start-up makes, as far as they exist: the model and the history store now; the alert
/// notifier, the daily snapshots and the agent listener join here as they are built, and until then their
/// steps do nothing.
class ApplicationServices final : public SablemereApp::Services {
public:
    ApplicationServices();
    ~ApplicationServices() override;

    /// Ends the services in their order, the model last, which stores the scans still on their way into
    /// the history. At quit, once the views that observe them are gone.
    void shutDown();

    void makeModel() override;
    void makeNotifier() override;
    std::shared_ptr<sablemere::HistoryStore> makeHistoryStore(const std::filesystem::path& directory,
                                                              const sablemere::Calendar& calendar,
                                                              std::int64_t sizeLimit) override;
    void setHistory(std::shared_ptr<sablemere::HistoryStore> store) override;
    void connectHistory() override;
    void makeDailyScans() override;
    void startDailyScans() override;
    void setSpaceWatchNotifier() override;
    void setNotifierOpen(std::function<void(const std::string&)> open) override;
    void startSpaceWatch() override;
    /// The agent socket, served by the model's command engine; closed at quit before the model goes.
    void startAgentListener() override;
    void closeAgentListener();
    void setActivationPolicyRegular() override {}
    void activateApplication() override {}
    void openAlertPath(const std::string& path) override;

    /// What the delegate gets when the main window hands the model over; none while there is no model.
    std::optional<AppDelegate::Model> delegateModel() const;
    const std::shared_ptr<sablemere::HistoryStore>& history() const { return history_; }
    /// The application's model; null before `makeModel()`.
    AppModel* model() const { return model_.get(); }
    /// The daily snapshots; null before `makeDailyScans()` or without a model.
    DailyScans* dailyScans() const { return dailyScans_.get(); }

private:
    std::unique_ptr<AppModel> model_;
    std::shared_ptr<sablemere::HistoryStore> history_;
    std::unique_ptr<SystemAlertNotifier> notifier_;
    // Declared after the model, so it goes first: its scan's outcome must find no model to store into.
    std::unique_ptr<DailyScans> dailyScans_;
};

}  // namespace ferrowind
