// Under ThreadSanitizer: OpenImageIO's utility library and OpenEXR (with its
// thread pool) are not instrumented, so the locking inside them (error
// reporting of band readers failing on one file, OpenEXR's worker threads
// reading a deep file) is invisible to the sanitizer and reported as races
// in those libraries. Our own code stays fully checked.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
  return "race:libOpenImageIO_Util.so\n"
         "race:libOpenEXR-3_1.so\n"
         "race:libIlmThread-3_1.so\n";
}
#endif
