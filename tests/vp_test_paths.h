// The checkout's, the build tree's and the fixtures' folders, as every test
// program knows them. They are defined in one source that CMake writes for
// each program: spelled into every test file, they would make two clones'
// objects differ, and a fresh clone (CI's) would find none of them in the
// compiler cache.
#pragma once

extern const char vp_test_source_dir[];
extern const char vp_test_binary_dir[];
extern const char vp_test_fixtures_dir[];

#define VP_SOURCE_DIR vp_test_source_dir
#define VP_BINARY_DIR vp_test_binary_dir
#define VP_FIXTURES vp_test_fixtures_dir
