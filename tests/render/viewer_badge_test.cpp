// The viewer badge's decision table and tooltips.
#include <gtest/gtest.h>

#include <vector>

#include "render/viewer_badge.h"

namespace {

using OriginalFrame::Badge;
using OriginalFrame::BadgeFacts;

// A 4096 x 2160 clip in a 1920 x 1080 viewer on a 1920 x 1080 screen, shown at 1/2, fitted.
BadgeFacts Uhd() {
  BadgeFacts f;
  f.has_frame = true;
  f.clip_on_screen = true;
  f.automatic = true;
  f.frame_scale = 0.5f;
  // Height gives 1080 / 2160 = 0.5 and width 1920 / 4096, about 0.47. The tier expected for this
  // clip is 1/2, although the width ratio lies slightly below it.
  f.source_width = 4096;
  f.source_height = 2160;
  f.viewer_width = 1920;
  f.viewer_height = 1080;
  f.screen_width = 1920;
  f.screen_height = 1080;
  // Zero stands for a fitted picture, not for a zoom; 1.0 is 100 %.
  f.shown_px_per_src_px = 0.0;
  return f;
}

TEST(ViewerBadge, DecisionTable) {
  struct Case {
    const char* name;
    BadgeFacts facts;
    bool visible;
    // In the rows below, source 1 is a picture reduced to fit, 2 one reduced for slow decoding,
    // and 3 the original being read or shown. Reason tells the source 3 cases apart: 1 for the
    // probe, 2 for the zoom.
    int source, reason;
    const char* text;
    bool ready;
    float tier;
  };
  BadgeFacts zoom100 = Uhd();
  zoom100.shown_px_per_src_px = 1.0;
  BadgeFacts full_at_100 = zoom100;
  // A full-size frame makes the badge ready, but its tier stays 0.5: with source 3 that is the
  // reduced size to go back to, not the size on screen.
  full_at_100.frame_scale = 1.0f;
  BadgeFacts slow = Uhd();
  slow.frame_scale = 0.25f;
  slow.has_slow_cap = true;
  // The cap of 1/4 lies below the 1/2 that fitting alone would give, so slow decoding is named as
  // the cause.
  slow.slow_cap = 0.25f;
  slow.has_playback_tier = true;
  slow.playback_tier = 1.0f;
  BadgeFacts probing = Uhd();
  probing.probe_state = 1;
  BadgeFacts probed = Uhd();
  // State 1 is still reading and 2 has the original; the picture itself stays at 1/2 in both.
  probed.probe_state = 2;
  BadgeFacts fixed = Uhd();
  fixed.automatic = false;
  BadgeFacts forced = zoom100;
  // Built from the 100 % zoom on purpose: forcing full quality takes precedence, so the badge
  // reports source 1 rather than 3.
  forced.forced_full = true;
  BadgeFacts small = full_at_100;
  // At 1280 x 720 the clip is smaller than the viewer, so there is no reduced size to report and
  // even a 100 % zoom shows no badge.
  small.source_width = 1280;
  small.source_height = 720;
  const std::vector<Case> cases = {
      {"reduced to fit", Uhd(), true, 1, 0, "Reduced 1/2", false, 0.5f},
      {"zoom 100 %, reduced frame", zoom100, true, 3, 2, "Original...", false, 0.5f},
      {"zoom 100 %, full frame", full_at_100, true, 3, 2, "Original", true, 0.5f},
      {"slow decoding", slow, true, 2, 0, "Reduced 1/4", false, 0.25f},
      {"probe reading", probing, true, 3, 1, "Probe: original...", false, 0.5f},
      {"probe read", probed, true, 3, 1, "Probe: original", true, 0.5f},
      {"fixed decode scale", fixed, false, 0, 0, "", false, 1.0f},
      {"forced to full quality", forced, true, 1, 0, "Reduced 1/2", false, 0.5f},
      {"fits the viewer", small, false, 0, 0, "", false, 1.0f},
  };
  for (const Case& c : cases) {
    const Badge b = DecideViewerBadge(c.facts);
    EXPECT_EQ(b.visible, c.visible) << c.name;
    EXPECT_EQ(b.source, c.source) << c.name;
    EXPECT_EQ(b.reason, c.reason) << c.name;
    EXPECT_EQ(b.text, c.text) << c.name;
    EXPECT_EQ(b.ready, c.ready) << c.name;
    EXPECT_FLOAT_EQ(b.tier, c.tier) << c.name;
  }
  // Kept apart from tier: the picture is shown at 1/4, while this is the size that decoded too
  // slowly, which the tooltip names.
  EXPECT_FLOAT_EQ(DecideViewerBadge(slow).playback_tier, 1.0f);
}

TEST(ViewerBadge, FitTierSteps) {
  BadgeFacts f = Uhd();
  EXPECT_FLOAT_EQ(OriginalFrame::FitTier(f), 0.5f);
  f.source_width = 8192;
  f.source_height = 4320;
  EXPECT_FLOAT_EQ(OriginalFrame::FitTier(f), 0.25f);
  // One missing dimension is enough for the full-size answer; the height is still 4320.
  f.source_width = 0;
  EXPECT_FLOAT_EQ(OriginalFrame::FitTier(f), 1.0f);
  BadgeFacts unknown = Uhd();
  // With neither a viewer nor a screen size there is nothing to fit to, so the frame stays at full
  // size.
  unknown.viewer_width = unknown.viewer_height = 0;
  unknown.screen_width = unknown.screen_height = 0;
  EXPECT_FLOAT_EQ(OriginalFrame::FitTier(unknown), 1.0f);
}

TEST(ViewerBadge, Tooltips) {
  const Badge fit = DecideViewerBadge(Uhd());
  EXPECT_EQ(OriginalFrame::BadgeTooltip(fit, "Ctrl+Shift+F"),
            "Shown at 1/2 to fit the screen.\nClick, or press Ctrl+Shift+F, for full quality.");
  // Without a shortcut the "or press" part goes away as a whole.
  EXPECT_EQ(OriginalFrame::BadgeTooltip(fit, ""), "Shown at 1/2 to fit the screen.\nClick for full quality.");
  Badge slow;
  slow.source = 2;
  // A tier of 1.0 reads "at full size", while 0.5 further down reads "at 1/2".
  slow.playback_tier = 1.0f;
  EXPECT_EQ(OriginalFrame::BadgeTooltip(slow, "K"),
            "Reduced to keep playback smooth: at full size, this clip decodes slower than its frame rate.\n"
            "Preferences > Cache & Performance > When Decoding Is Too Slow.");
  slow.playback_tier = 0.5f;
  EXPECT_NE(OriginalFrame::BadgeTooltip(slow, "K").find("at 1/2, this clip"), std::string::npos);
  Badge zoom;
  zoom.source = 3;
  zoom.reason = 2;
  zoom.tier = 0.5f;
  EXPECT_EQ(OriginalFrame::BadgeTooltip(zoom, "K"), "Reading the original: the zoom is 100 % or more.");
  // Only ready changes, and the text turns from reading to shown; the tier then says where zooming
  // out leads.
  zoom.ready = true;
  EXPECT_EQ(OriginalFrame::BadgeTooltip(zoom, "K"),
            "Shown at full size: the zoom is 100 % or more.\nZoom out under 100 % to go back to 1/2.");
  Badge probe;
  probe.source = 3;
  probe.reason = 1;
  probe.tier = 0.25f;
  EXPECT_EQ(OriginalFrame::BadgeTooltip(probe, "K"),
            "Reading the original of this frame for the pixel probe.\nThe picture stays at 1/4. Play, or go to "
            "another frame, to end it.\nClick, or press K, for the whole clip at full quality.");
  // A default badge has no source, so there is nothing to explain, even with a shortcut given.
  EXPECT_EQ(OriginalFrame::BadgeTooltip(Badge(), "K"), "");
}

}  // namespace
