// Fontconfig keeps its caches until the process ends, and Qt's font database reaches it through any text
// layout; the leak checker of the sanitizer build would otherwise fail every view test at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
