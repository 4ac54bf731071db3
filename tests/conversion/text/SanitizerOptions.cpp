// What the sanitizers leave alone in this suite and in the to-PDF harness: the web engine's own allocator
// frees some blocks with a sized delete that does not match their type, and the web engine, udev (opened by
// the engine) and fontconfig keep caches and singletons until the process ends. Allocation stacks are
// unwound in full: the frame-pointer walk stops inside Qt's libraries, short of the web engine's frames
// that name the blocks it keeps (its surface for a failed GPU probe among them).
extern "C" const char *__asan_default_options() {
    return "new_delete_type_mismatch=0:fast_unwind_on_malloc=0";
}

extern "C" const char *__lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore.so\nleak:libudev.so\nleak:libfontconfig.so\n";
}
