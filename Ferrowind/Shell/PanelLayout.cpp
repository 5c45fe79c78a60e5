/*
 * Works out from the window's content width, the pins and one priority side whether a panel gets
 * its own column, lies over the content or is folded. Visibility is computed on demand from these
 * values, while toggling, hovering and width changes alter the stored flags and emit signals.
 * Toggling also writes the pin and, when opening, the priority to the defaults that the
 * constructor reads. Those three entry points belong on the main thread, and hover expansion
 * arrives later through the delay.
 */
#include "Ferrowind/Shell/PanelLayout.hpp"

#include "Ferrowind/Platform/UserDefaults.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"

#include <QPointer>
#include <QTimer>

namespace ferrowind {

namespace {

bool storedBool(UserDefaults& defaults, std::string_view key, bool otherwise) {
    // Only a real Boolean counts: a string "no" or a number must not unpin a panel.
    const auto value = defaults.object(key);
    return value && value->is_boolean() ? value->get<bool>() : otherwise;
}

}  // namespace

PanelLayout::PanelLayout(UserDefaults& defaults, double windowContentWidth, QObject* parent)
    : QObject(parent), defaults_(defaults), windowContentWidth_(windowContentWidth) {
    widenWindow = [](double) { return false; };
    coversContent = [] {};
    delay = [](QObject* context, std::chrono::milliseconds after, std::function<void()> action) {
        QTimer::singleShot(after, context, std::move(action));
    };
    // With no Boolean stored, the sidebar starts unpinned and the inspector pinned.
    states_[index(Side::sidebar)].isPinned = storedBool(defaults_, defaultsKey(Side::sidebar), false);
    states_[index(Side::inspector)].isPinned = storedBool(defaults_, defaultsKey(Side::inspector), true);
    const auto priority = defaults_.object("PanelPriority");
    priority_ = priority && priority->is_string() && priority->get<std::string>() == rawValue(Side::inspector)
                    ? Side::inspector
                    : Side::sidebar;
}

std::string_view PanelLayout::rawValue(Side side) {
    return side == Side::sidebar ? "sidebar" : "inspector";
}

std::string_view PanelLayout::defaultsKey(Side side) {
    return side == Side::sidebar ? "SidebarPinned" : "InspectorPinned";
}

double PanelLayout::ownThreshold(Side side) {
    return side == Side::sidebar ? sidebarAloneWidth : inspectorAloneWidth;
}

bool PanelLayout::fitsPinned(Side side) const {
    if (!states_[index(side)].isPinned) return false;
    // The side with priority needs only its own width; the other side shares the window only while the
    // priority side actually has its column.
    const Side rival = other(side);
    // Take both sides pinned with priority on the inspector. At 1200 the inspector has its column
    // (1126), so the sidebar would need 1310 and folds. At 1100 the inspector does not fit, so the
    // sidebar needs only 1084 and gets the column instead.
    const bool yields = priority_ == rival && states_[index(rival)].isPinned &&
                        windowContentWidth_ >= ownThreshold(rival);
    return windowContentWidth_ >= (yields ? bothWidth : ownThreshold(side));
}

bool PanelLayout::isVisible(Side side) const {
    const State& state = states_[index(side)];
    return fitsPinned(side) || state.isHovered || state.isHeldOpen;
}

bool PanelLayout::isKeptOpen(Side side) const {
    return fitsPinned(side) || states_[index(side)].isHeldOpen;
}

void PanelLayout::toggleKeptOpen(Side side, bool widen) {
    sablemere::assertMainThread("PanelLayout::toggleKeptOpen");
    std::optional<std::string> failure;
    // Hover does not count as kept open, so toggling a panel that is shown only by hover pins it
    // instead of folding it.
    if (isKeptOpen(side)) {
        cancelHover(side);
        // Clears the pin, hover and held-open flags together, so nothing keeps the panel expanded.
        setState(side, State{});
        foldedUnderPointer_.insert(side);
    } else {
        State state = states_[index(side)];
        state.isPinned = true;
        setState(side, state);
        setPriority(side);
        failure = defaults_.set("PanelPriority", rawValue(side)).failure;
        // The side has priority by now, so its own threshold is enough even when both are pinned.
        // Widening may change the stored state through a resize, hence the fresh read before the
        // panel is held open.
        if (!fitsPinned(side) && widen && !widenWindow(ownThreshold(side))) {
            state = states_[index(side)];
            state.isHeldOpen = true;
            setState(side, state);
        }
    }
    auto pinned = defaults_.set(defaultsKey(side), states_[index(side)].isPinned);
    // A failure to write the priority is kept over one from the pin, so written receives the first
    // of the two.
    if (!failure) failure = std::move(pinned.failure);
    if (written) written(std::move(failure));
    notifyCoversContent();
}

void PanelLayout::setHovering(Side side, bool hovering) {
    sablemere::assertMainThread("PanelLayout::setHovering");
    cancelHover(side);
    if (hovering) {
        if (foldedUnderPointer_.contains(side)) return;
        const unsigned generation = hoverGeneration_[index(side)];
        QPointer<PanelLayout> weak(this);
        delay(this, hoverDelay, [weak, side, generation] {
            if (!weak || weak->hoverGeneration_[index(side)] != generation) return;
            State state = weak->states_[index(side)];
            state.isHovered = true;
            weak->setState(side, state);
            weak->notifyCoversContent();
        });
    } else {
        State state = states_[index(side)];
        state.isHovered = false;
        setState(side, state);
        foldedUnderPointer_.erase(side);
    }
}

void PanelLayout::setWindowContentWidth(double width) {
    sablemere::assertMainThread("PanelLayout::setWindowContentWidth");
    if (width != windowContentWidth_) {
        windowContentWidth_ = width;
        emit windowContentWidthChanged();
    }
    // This runs even when the width is unchanged. A held-open panel that now fits becomes an
    // ordinary column; if the flag stayed, the panel would remain over the content once the window
    // narrowed again.
    for (Side side : allSides) {
        State state = states_[index(side)];
        if (state.isHeldOpen && fitsPinned(side)) {
            state.isHeldOpen = false;
            setState(side, state);
        }
    }
}

void PanelLayout::setState(Side side, State state) {
    states_[index(side)] = state;
    emit statesChanged();
}

void PanelLayout::setPriority(Side side) {
    if (priority_ == side) return;
    priority_ = side;
    emit priorityChanged();
}

void PanelLayout::cancelHover(Side side) {
    ++hoverGeneration_[index(side)];
}

void PanelLayout::notifyCoversContent() {
    if (coversContent) coversContent();
}

}  // namespace ferrowind
