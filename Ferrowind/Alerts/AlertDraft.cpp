/*
 * Turns the stored rules of one place into editable fields and back into conditions. The
 * constructor spreads the rules over the disk, size, share and growth fields and fills in defaults
 * where there are none; the setters then change single fields and signal it. The conditions are
 * worked out from the present fields on each call, so a draft can hold out-of-range percentages or
 * repeated growth periods while it is being edited: they are put right on the way out, not on the
 * way in.
 */
#include "Ferrowind/Alerts/AlertDraft.hpp"

#include <algorithm>
#include <variant>

#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/Model/WriteProperty.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Platform/Uuid.hpp"

namespace ferrowind {
namespace {

using sablemere::SpaceAlert;
using Condition = SpaceAlert::Condition;

// Both bounds are included: 0 becomes 1, 150 becomes 99, and 90 stays as it is.
std::int64_t clampedPercent(std::int64_t percent) {
    return std::clamp<std::int64_t>(percent, 1, 99);
}

// The cast comes before the division, so fractions survive: 1,500,000,000 bytes give 1.5.
double gigabytesOf(std::int64_t bytes) {
    return static_cast<double>(bytes) / AlertDraft::bytesPerGigabyte;
}

}  // namespace

// Disk, size and share have one field each, so of several rules of such a kind the last one in
// `rules` wins, while each growth rule gets a line of its own. Kinds without a rule keep the
// member defaults and stay off.
AlertDraft::AlertDraft(AlertTarget target, const std::vector<SpaceAlert>& rules, QObject* parent)
    : QObject(parent), target_(std::move(target)), hadRules_(!rules.empty()) {
    for (const auto& rule : rules) {
        if (const auto* disk = std::get_if<Condition::DiskUsed>(&rule.condition.value)) {
            diskIsOn_ = true;
            diskPercent_ = disk->percent;
        } else if (const auto* size = std::get_if<Condition::Size>(&rule.condition.value)) {
            sizeIsOn_ = true;
            gigabytes_ = gigabytesOf(size->bytes);
            originalSize_ = size->bytes;
        } else if (const auto* share = std::get_if<Condition::Share>(&rule.condition.value)) {
            shareIsOn_ = true;
            sharePercent_ = share->percent;
        } else if (const auto* growth = std::get_if<Condition::Growth>(&rule.condition.value)) {
            growth_.push_back(
                Growth{sablemere::randomUUIDString(), true, gigabytesOf(growth->bytes), growth->period, growth->bytes});
        }
    }
    // The editor always offers a growth line.
    if (growth_.empty()) growth_.push_back(Growth{sablemere::randomUUIDString(), false, 10, sablemere::HistoryPeriod::yesterday, {}});
    // A place without rules starts with one suggestion switched on: 90% full for a disk, 50 GB for
    // a folder. With any rule present nothing is switched on here, so the draft shows just what is
    // stored.
    if (!hadRules_) {
        if (target_.isDisk) diskIsOn_ = true;
        else sizeIsOn_ = true;
    }
}

void AlertDraft::setDiskIsOn(bool value) {
    sablemere::assertMainThread("AlertDraft::setDiskIsOn");
    writeProperty(this, &AlertDraft::diskIsOnChanged, diskIsOn_, value);
}

// The value is kept as given, even outside 1 to 99; `conditions` clamps it.
void AlertDraft::setDiskPercent(std::int64_t value) {
    sablemere::assertMainThread("AlertDraft::setDiskPercent");
    writeProperty(this, &AlertDraft::diskPercentChanged, diskPercent_, value);
}

void AlertDraft::setSizeIsOn(bool value) {
    sablemere::assertMainThread("AlertDraft::setSizeIsOn");
    writeProperty(this, &AlertDraft::sizeIsOnChanged, sizeIsOn_, value);
}

void AlertDraft::setGigabytes(double value) {
    sablemere::assertMainThread("AlertDraft::setGigabytes");
    writeProperty(this, &AlertDraft::gigabytesChanged, gigabytes_, value);
}

void AlertDraft::setShareIsOn(bool value) {
    sablemere::assertMainThread("AlertDraft::setShareIsOn");
    writeProperty(this, &AlertDraft::shareIsOnChanged, shareIsOn_, value);
}

void AlertDraft::setSharePercent(std::int64_t value) {
    sablemere::assertMainThread("AlertDraft::setSharePercent");
    writeProperty(this, &AlertDraft::sharePercentChanged, sharePercent_, value);
}

void AlertDraft::setGrowth(std::vector<Growth> value) {
    sablemere::assertMainThread("AlertDraft::setGrowth");
    writeProperty(this, &AlertDraft::growthChanged, growth_, std::move(value), Notify::always);
}

std::vector<Condition> AlertDraft::conditions() const {
    std::vector<Condition> list;
    if (target_.isDisk) {
        // A disk's draft stands for its fullness alone; the other fields are not used.
        if (diskIsOn_) list.push_back(Condition::diskUsed(clampedPercent(diskPercent_)));
        return list;
    }
    if (sizeIsOn_) list.push_back(Condition::size(SpaceWatch::bytes(gigabytes_, originalSize_)));
    if (shareIsOn_) list.push_back(Condition::share(clampedPercent(sharePercent_)));
    // Lines that are off are left out, and one period yields one growth condition: the first
    // switched-on line wins. With 5 GB in a week followed by 8 GB in a week, the 5 GB line is kept
    // and the other dropped; a line for a month still gets through.
    for (const auto& line : growth_) {
        if (!line.isOn) continue;
        const bool periodTaken = std::any_of(list.begin(), list.end(), [&](const Condition& taken) {
            // Size and share conditions already in the list give a null pointer here, so they
            // can't take a period.
            const auto* growth = std::get_if<Condition::Growth>(&taken.value);
            return growth != nullptr && growth->period == line.period;
        });
        if (periodTaken) continue;
        list.push_back(Condition::growth(SpaceWatch::bytes(line.gigabytes, line.originalBytes), line.period));
    }
    return list;
}

}  // namespace ferrowind
