// No <cassert> here: this file supplies __assert_fail with C++ exception semantics.
#include "kevo/kevo_openjph_guard.h"

#include <dlfcn.h>

#include <stdexcept>

namespace kevo::detail {
namespace {
thread_local int t_guard_depth = 0;
}
OpenJphAssertScope::OpenJphAssertScope() { ++t_guard_depth; }
OpenJphAssertScope::~OpenJphAssertScope() { --t_guard_depth; }
bool openJphGuardActive() { return t_guard_depth > 0; }
}  // namespace kevo::detail

using AssertFn = void (*)(const char*, const char*, unsigned int, const char*);

extern "C" [[noreturn]] void __assert_fail(const char* assertion, const char* file, unsigned int line,
                                           const char* function) {
    if (kevo::detail::openJphGuardActive()) throw std::runtime_error(assertion ? assertion : "assertion");
    // Everywhere else an assertion keeps its usual meaning.
    static const auto next = reinterpret_cast<AssertFn>(dlsym(RTLD_NEXT, "__assert_fail"));
    if (next) next(assertion, file, line, function);
    __builtin_trap();
}
