/*
 * Adapts an autostart entry to the login item's three functions; each captures its own copy of the
 * entry, so the item can outlive the argument.
 */
#include "Ferrowind/MenuBar/LoginItem.hpp"

#include "Ferrowind/Platform/AutostartEntry.hpp"

namespace ferrowind {

LoginItem LoginItem::autostart(const AutostartEntry& entry) {
    LoginItem item;
    item.status = [entry] { return entry.isEnabled() ? Status::enabled : Status::notRegistered; };
    item.registerItem = [entry] { return entry.write(); };
    item.unregister = [entry] { return entry.remove(); };
    return item;
}

}  // namespace ferrowind
