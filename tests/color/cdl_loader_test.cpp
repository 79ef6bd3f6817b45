/*
 * Checks that CDL files are read on a background worker and that a request comes back with its
 * tag, its wanted id and either the corrections or an error sentence. Requests enter by
 * StartCdlLoad or Start, wait in a queue and are collected by Take, which the tests poll with a
 * time limit. ReadCdlFile is also called directly for the refusals, and a reader that waits on a
 * shared flag holds the queue still while the backlog is counted.
 */
#include "color/cdl_loader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

// Gathers results over several Take calls, since the loads may finish at different times. After 10
// seconds it returns what it has, so callers must check the size before indexing.
std::vector<CdlLoadResult> WaitResults(size_t n) {
  std::vector<CdlLoadResult> all;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (all.size() < n && std::chrono::steady_clock::now() < until) {
    auto got = g_cdl_loader.Take();
    all.insert(all.end(), std::make_move_iterator(got.begin()), std::make_move_iterator(got.end()));
    if (all.size() < n) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return all;
}

TEST(CdlLoading, FilesReadOnTheWorkerWithTags) {
  const std::string fixture = std::string(VP_FIXTURES) + "/cdl/cdl_test1.ccc";
  CdlLogic::AskedRows rows{{3}, {"/shots/a.exr"}};
  StartCdlLoad(fixture, rows, "", false, false, true);
  uint64_t first = g_cdl_load_tag;
  StartCdlLoad(fixture, rows, "cc0002", true, true, false);
  EXPECT_EQ(g_cdl_row_tag["/shots/a.exr"], first + 1);  // the newer load outdates the first
  auto results = WaitResults(2);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_TRUE(results[0].ok) << results[0].error;
  EXPECT_EQ(results[0].request.tag, first);
  EXPECT_EQ(results[0].file.corrections.size(), 5u);
  EXPECT_EQ(results[1].request.want_id, "cc0002");
  EXPECT_EQ(results[1].file_name, "cdl_test1.ccc");
}

TEST(CdlLoading, ReaderRefusals) {
  namespace fs = std::filesystem;
  const std::string dir = std::string(VP_BINARY_DIR) + "/tests/cdl_loader";
  fs::create_directories(dir);
  CdlLoadRequest req;
  req.path = dir + "/missing\\a.cdl";
  EXPECT_EQ(ReadCdlFile(req).error, "a.cdl cannot be read");
  req.path = dir + "/big.cdl";
  // 4194305 spaces are one byte over 4 MiB. The unnamed stream closes at the end of the statement,
  // so the file is complete when it is read.
  std::ofstream(req.path) << std::string(4194305, ' ');
  EXPECT_EQ(ReadCdlFile(req).error, "big.cdl is larger than 4 MiB");
  req.path = dir + "/bad.cc";
  std::ofstream(req.path) << "<ColorCorrection><SOPNode><Slope>1 1</Slope></SOPNode></ColorCorrection>";
  CdlLoadResult r = ReadCdlFile(req);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "bad.cc: line 1: ColorCorrection: Slope has 2 value(s), 3 expected");
  req.path = dir + "/locked.cc";
  std::ofstream(req.path) << "<ColorCorrection/>";
  fs::permissions(req.path, fs::perms::none);
  // Root can open a file without permission bits, so the refusal can be checked just for other
  // users.
  if (::geteuid() != 0) {
    EXPECT_EQ(ReadCdlFile(req).error, "locked.cc cannot be opened");
  }
  // Gives the owner access again, or the next run could not overwrite the file.
  fs::permissions(req.path, fs::perms::owner_all);
}

// A reader that blocks until released, to see the backlog and that one
// worker serves the whole queue.
std::atomic<bool> g_release{false};
std::atomic<int> g_reads{0};
CdlLoadResult SlowReader(const CdlLoadRequest& r) {
  while (!g_release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ++g_reads;
  CdlLoadResult out;
  out.request = r;
  return out;
}

TEST(CdlLoading, BacklogCountsQueuedAndRunning) {
  CdlLoader loader(&SlowReader, nullptr);
  // Closed before the first Start, otherwise the worker could finish requests while they are still
  // being counted.
  g_release = false;
  for (int i = 0; i < 16; ++i) loader.Start(CdlLoadRequest{});
  // 16 queued, or 15 queued and one being read, plus the running worker.
  EXPECT_GE(loader.Backlog(), kCdlBacklogLimit);  // a 17th would be refused by the callers
  EXPECT_LE(loader.Backlog(), 17u);
  g_release = true;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (loader.Backlog() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(loader.Backlog(), 0u);
  EXPECT_EQ(loader.Take().size(), 16u);
  EXPECT_EQ(g_reads.load(), 16);
}

}  // namespace
