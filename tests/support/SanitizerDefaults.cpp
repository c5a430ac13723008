// Sanitizer settings compiled into every test program (and so into what ctest starts), since
// environment lists don't survive test discovery intact.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_ASAN 1
#endif

#ifdef QUORVEL_ASAN
extern "C" {
__attribute__((visibility("default"), used)) const char *__asan_default_options()
{
    return "detect_leaks=1";
}

// Allocations that system libraries keep for the life of the process.
__attribute__((visibility("default"), used)) const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libglib-2.0.so\n"
           // SANE's test backend: the reader thread's buffer of a cancelled sheet (its own leak).
           "leak:libsane-test.so\n";
}

__attribute__((visibility("default"), used)) const char *__ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}
}
#endif
