// Font configuration keeps its caches for the life of the process by design; the leak checker
// of sanitised builds is told so, for every program that draws through this library.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
