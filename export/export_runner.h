// Runs export jobs to their end on the calling thread: read, resize and
// write every selected frame, in order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "export/export_job.h"
#include "export/export_progress.h"

struct ExportBatchResult {
  std::vector<ExportResult> results;
  bool all_ok = true;
  bool cancelled = false;
  std::int32_t jobs_done = 0;
  double seconds = 0.0;
};

using ExportFrameCallback = std::function<void(int done, int total)>;

// `progress` may be null; `on_frame` (may be empty) gets the frames written
// and the frames selected after each frame. `encoders` is for movie jobs.
ExportResult RunExportJob(const ExportJob& job, ExportProgress* progress, const ExportFrameCallback& on_frame,
                          const std::vector<std::string>* encoders = nullptr);
ExportBatchResult RunExportBatch(const std::vector<ExportJob>& jobs, ExportProgress* progress,
                                 const ExportFrameCallback& on_frame);

namespace exportdetail {

// The source frames (0-based) a job's in, out and step select from a clip
// of `frame_count` frames.
std::vector<int> ExportFrameList(int in, int out, int step, int frame_count);

// The output size of a job over pictures of src_w x src_h (as read): a
// missing side follows the aspect, movies get even sides, each at least 2.
void ExportOutputSize(const ExportJob& job, int src_w, int src_h, int& w, int& h);

}  // namespace exportdetail
