# Writes the short revision of the source tree and whether it has local
# changes into a header, rewritten only when they change. Run at every build
# (a configure-time value would go stale with the next commit). Without git
# or outside a work tree the revision is left empty.
execute_process(COMMAND git -C "${SRC}" rev-parse --short=12 HEAD
                OUTPUT_VARIABLE rev OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rev_rc ERROR_QUIET)
set(modified false)
if(NOT rev_rc EQUAL 0)
  set(rev "")
else()
  execute_process(COMMAND git -C "${SRC}" status --porcelain --untracked-files=no
                  OUTPUT_VARIABLE changes RESULT_VARIABLE st_rc ERROR_QUIET)
  if(st_rc EQUAL 0 AND NOT changes STREQUAL "")
    set(modified true)
  endif()
endif()
set(text "// Written by the build: the source revision the program was built from.\n#pragma once\nnamespace VestrelSource {\ninline constexpr const char* kRevision = \"${rev}\";\ninline constexpr bool kModified = ${modified};\n}  // namespace VestrelSource\n")
file(WRITE "${OUT}.tmp" "${text}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
