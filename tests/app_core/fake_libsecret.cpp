// A stand-in "libsecret-1.so.0" that lacks secret_password_clear_sync, so a
// test can show that a library missing one entry point is not used at all.
#include <cstdlib>

extern "C" {
int secret_password_store_sync(const void*, const char*, const char*, const char*, void*, void**, ...) {
  std::abort();
}
char* secret_password_lookup_sync(const void*, void*, void**, ...) { std::abort(); }
void secret_password_free(char*) {}
void g_error_free(void*) {}
}
