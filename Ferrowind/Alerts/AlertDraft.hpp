#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "Ferrowind/Alerts/AlertTarget.hpp"
#include "SablemereCore/History/HistoryPeriod.hpp"
#include "SablemereCore/History/SpaceAlert.hpp"

namespace ferrowind {

/// The editable form of all alert rules of one place. Sizes are shown in decimal gigabytes, and the byte
/// counts they were made from are kept, so that a value the user did not touch is stored again exactly.
/// GUI thread only. The scalar properties notify only on change; every write of `growth` notifies.
class AlertDraft final : public QObject {
    Q_OBJECT

public:
    /// One growth line of the editor; `id` is the line's own, not a rule's.
    struct Growth {
        std::string id;
        bool isOn = false;
        double gigabytes = 10;
        sablemere::HistoryPeriod period = sablemere::HistoryPeriod::yesterday;
        std::optional<std::int64_t> originalBytes;

        friend bool operator==(const Growth&, const Growth&) = default;
    };

    static constexpr double bytesPerGigabyte = 1000000000;

    /// The draft of a place with its current rules, in stored order.
    AlertDraft(AlertTarget target, const std::vector<sablemere::SpaceAlert>& rules, QObject* parent = nullptr);

    const AlertTarget& target() const { return target_; }
    bool hadRules() const { return hadRules_; }
    /// The target's path.
    const std::string& id() const { return target_.path; }

    bool diskIsOn() const { return diskIsOn_; }
    void setDiskIsOn(bool value);
    std::int64_t diskPercent() const { return diskPercent_; }
    void setDiskPercent(std::int64_t value);
    bool sizeIsOn() const { return sizeIsOn_; }
    void setSizeIsOn(bool value);
    double gigabytes() const { return gigabytes_; }
    void setGigabytes(double value);
    const std::optional<std::int64_t>& originalSize() const { return originalSize_; }
    bool shareIsOn() const { return shareIsOn_; }
    void setShareIsOn(bool value);
    std::int64_t sharePercent() const { return sharePercent_; }
    void setSharePercent(std::int64_t value);
    const std::vector<Growth>& growth() const { return growth_; }
    void setGrowth(std::vector<Growth> value);

    /// The conditions the draft stands for, in the order they are applied.
    std::vector<sablemere::SpaceAlert::Condition> conditions() const;

signals:
    void diskIsOnChanged();
    void diskPercentChanged();
    void sizeIsOnChanged();
    void gigabytesChanged();
    void shareIsOnChanged();
    void sharePercentChanged();
    void growthChanged();

private:
    AlertTarget target_;
    bool hadRules_ = false;
    bool diskIsOn_ = false;
    std::int64_t diskPercent_ = 90;
    bool sizeIsOn_ = false;
    double gigabytes_ = 50;
    std::optional<std::int64_t> originalSize_;
    bool shareIsOn_ = false;
    std::int64_t sharePercent_ = 10;
    std::vector<Growth> growth_;
};

}  // namespace ferrowind
