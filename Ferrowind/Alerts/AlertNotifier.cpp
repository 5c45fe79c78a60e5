/*
 * Defines the abstract notifier's destructor out of line, with no teardown of its own.
 */
#include "Ferrowind/Alerts/AlertNotifier.hpp"

namespace ferrowind {

AlertNotifier::~AlertNotifier() = default;

}  // namespace ferrowind
