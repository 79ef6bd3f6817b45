// Under ThreadSanitizer: OpenImageIO's utility library is not instrumented, so
// the locking inside its error reporting (several band readers failing on one
// truncated file at once) is invisible to the sanitizer and reported as races
// in that library. Our own code stays fully checked.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() { return "race:libOpenImageIO_Util.so\n"; }
#endif
