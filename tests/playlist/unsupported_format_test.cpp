/*
 * Exercises the store of refused file paths: posts, from one thread or several, join into a single
 * text, and a take hands that text over and leaves nothing pending. The store outlives a test, so
 * both tests begin with a take to drop whatever is left in it.
 */
#include "playlist/unsupported_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "app/core/launch_args.h"

namespace {

TEST(UnsupportedFormat, PostsJoinLineByLineAndAreTakenOnce) {
  TakeUnsupportedFormatPending();
  EXPECT_FALSE(UnsupportedFormatPending());
  PostUnsupportedFormat("");
  EXPECT_FALSE(UnsupportedFormatPending());
  PostUnsupportedFormat("/a/one.txt");  // no line end: the next post starts a line of its own
  PostUnsupportedFormat("/b/two.doc\n/c/three.xyz\n");
  EXPECT_TRUE(UnsupportedFormatPending());
  const std::string taken = TakeUnsupportedFormatPending();
  EXPECT_EQ(RefusedFileNames(taken), (std::vector<std::string>{"one.txt", "two.doc", "three.xyz"}));
  EXPECT_FALSE(UnsupportedFormatPending());
  EXPECT_EQ(TakeUnsupportedFormatPending(), "");
}

TEST(UnsupportedFormat, PostsFromManyThreadsAreAllKept) {
  TakeUnsupportedFormatPending();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 100; ++i) PostUnsupportedFormat("/t" + std::to_string(t) + "/f" + std::to_string(i));
    });
  for (std::thread& t : threads) t.join();
  const std::vector<std::string> names = RefusedFileNames(TakeUnsupportedFormatPending());
  EXPECT_EQ(names.size(), 400u);
  // The directory is dropped from the names, so /t0/f99 to /t3/f99 all read as f99: one for each
  // of the 4 threads.
  EXPECT_EQ(std::count(names.begin(), names.end(), "f99"), 4);
}

}  // namespace
