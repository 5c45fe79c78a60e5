// Fontconfig keeps its caches until the process ends, and Qt's font database reaches it through any text
// layout; the leak checker of the sanitizer build would otherwise fail every view test at exit.
// Nothing else is suppressed. The one other leak a whole run of the view tests showed, a read buffer that
// libdbus loses while it looks for a session bus through the X display, cannot come back: the tests look
// for no session bus (HermeticEnvironment.cpp).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
