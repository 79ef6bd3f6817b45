# vp_library(NAME folder-sources...): a library of one layout folder. Sources are
# every .cpp of the folder (new files join without editing the list).
function(vp_library name)
  cmake_parse_arguments(A "" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(ex IN LISTS A_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  if(NOT srcs)
    # A folder whose first sources are still to come.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${VP_WARNINGS})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
endfunction()

# vp_test(NAME LABEL unit|gl|e2e LIBS ... [SOURCES ...] [LOCK name] [ALONE pattern...]):
# one GoogleTest executable from every *_test.cpp of the current tests folder,
# discovered by ctest. Every test is its own process and they run side by side.
#   LOCK   every test of the program holds the named ctest lock: for tests that
#          share one resource (a fixed port, one profile folder); say which
#          beside the call.
#   ALONE  gtest patterns of tests that run with no other test beside them;
#          say why beside each.
#   NO_DEADLOCK_CHECK  gtest patterns of tests that a ThreadSanitizer tree
#          runs without its lock-order checker; say why beside each.
# An e2e test takes one "display" slot: scripts/run-tests.sh gives each slot
# its own Xvfb (one pointer and one focus per display), so a slot is a lane.
function(vp_test name)
  cmake_parse_arguments(A "" "LABEL;LOCK" "LIBS;SOURCES;ALONE;NO_DEADLOCK_CHECK" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  endif()
  if(NOT A_SOURCES)
    return()
  endif()
  # A tree for one stage (the ThreadSanitizer unit run) builds only the
  # programs it runs.
  if(VP_TEST_PROGRAMS AND NOT name IN_LIST VP_TEST_PROGRAMS)
    return()
  endif()
  if(NOT A_LABEL)
    set(A_LABEL unit)
  endif()
  # The folders reach the tests through tests/vp_test_paths.h and one written
  # source, not through definitions on every file's command line.
  set(paths ${CMAKE_CURRENT_BINARY_DIR}/${name}_paths.cpp)
  file(CONFIGURE OUTPUT ${paths} CONTENT
"extern const char vp_test_source_dir[] = \"${CMAKE_SOURCE_DIR}\";
extern const char vp_test_binary_dir[] = \"${CMAKE_BINARY_DIR}\";
extern const char vp_test_fixtures_dir[] = \"${CMAKE_SOURCE_DIR}/tests/fixtures\";
#include <cstdlib>
// A private profile, cache and data home, so no test writes into the
// developer's own (tests that need other places set them themselves). Set
// here rather than through ctest, so a test program run by hand gets them too.
// A test that runs its own program again with other homes keeps them: the
// marker passes to the child.
static const bool vp_test_homes = [] {
  if (getenv(\"VP_TEST_HOMES\")) return false;
  setenv(\"VP_TEST_HOMES\", \"1\", 1);
  setenv(\"XDG_CONFIG_HOME\", \"${CMAKE_BINARY_DIR}/test-home/config\", 1);
  setenv(\"XDG_CACHE_HOME\", \"${CMAKE_BINARY_DIR}/test-home/cache\", 1);
  setenv(\"XDG_DATA_HOME\", \"${CMAKE_BINARY_DIR}/test-home/data\", 1);
  return true;
}();
")
  add_executable(${name} ${A_SOURCES} ${paths})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${VP_WARNINGS} -include ${CMAKE_SOURCE_DIR}/tests/vp_test_paths.h)
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

  set(props LABELS ${A_LABEL} TIMEOUT 600)
  if(A_LOCK)
    list(APPEND props RESOURCE_LOCK ${A_LOCK})
  endif()
  if(A_LABEL STREQUAL "e2e")
    # A player with its software renderer keeps about two cores busy; the
    # high cost starts the lanes first, before the short unit tests (ctest's
    # measured times take over after the first run).
    list(APPEND props RESOURCE_GROUPS display:1 PROCESSORS 2 COST 1000)
  endif()
  set(filter "")
  set(apart ${A_ALONE})
  if(A_NO_DEADLOCK_CHECK AND VP_SANITIZE STREQUAL "thread")
    list(JOIN A_NO_DEADLOCK_CHECK ":" unchecked)
    list(APPEND apart ${A_NO_DEADLOCK_CHECK})
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 120
      TEST_FILTER "${unchecked}"
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
      PROPERTIES ${props} ENVIRONMENT TSAN_OPTIONS=detect_deadlocks=0)
  endif()
  if(apart)
    list(JOIN apart ":" apart_filter)
    set(filter TEST_FILTER "-${apart_filter}")
  endif()
  if(A_ALONE)
    list(JOIN A_ALONE ":" alone)
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 120
      TEST_FILTER "${alone}"
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
      PROPERTIES ${props} RUN_SERIAL ON)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    # A sanitizer build of a large test program can take longer than the
    # default 5 s to list its tests from a cold start.
    DISCOVERY_TIMEOUT 120
    ${filter}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    PROPERTIES ${props})
endfunction()
