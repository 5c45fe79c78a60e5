// The application's tests see nothing of the desktop they happen to run on. A session bus would let a
// test reach the user's real notification server, file manager or tray host (code that asks for the
// session bus gets this dead address and takes its fallback; a test that needs a bus starts its own), and
// a display would let windows open on the user's screen. Set before main, so before Qt reads either.
#include <cstdlib>

namespace {

[[maybe_unused]] const bool hermetic = [] {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ferrowind-tests-use-no-session-bus", 1);
    ::unsetenv("DBUS_STARTER_ADDRESS");
    ::unsetenv("DBUS_STARTER_BUS_TYPE");
    // Whoever asks for another platform on purpose keeps it.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return true;
}();

}  // namespace
