// The notices over the viewer and their status block. This build draws the
// plain (unskinned) form: the media notice in a small window at the
// viewer's top-left corner with its "Dismiss" button; the block reports the
// notices of the last frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct ViewerNotice {
  int kind = 3;  // 0 precision, 1 alpha, 2 layers, 3 media
  std::string text;
  bool warn = false;
};

// The notices of this frame that this build knows the facts of: the media
// notice while it is younger than 30 s and the notifications setting is on.
std::vector<ViewerNotice> BuildViewerNotices(bool setting_on, const std::string& media_notice, double media_age);

// "precision", "alpha", "layers", "media"; "" for any other kind.
std::string ViewerNoticeKindName(int kind);
// "1 notice", "0 notices", "2 notices".
std::string ViewerNoticesCountText(std::size_t count);

// Once per frame inside the viewer: records the frame's notices and draws
// the media notice window at (origin_x + 20, origin_y + 40); its "Dismiss"
// empties the media notice.
void DrawViewerNoticeWindows(float origin_x, float origin_y, std::uint32_t frame);

// The "viewer_notices" block of "status".
nlohmann::json ViewerNoticesStatusBlock();
