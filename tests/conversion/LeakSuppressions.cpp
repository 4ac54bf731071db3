// Leaks the leak checker does not report in this suite: fontconfig keeps its parsed configuration and the
// patterns cairo's toy fonts cache until FcFini, which nothing calls.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
