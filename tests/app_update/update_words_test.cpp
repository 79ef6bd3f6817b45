// The pure rules of the update bar: its words, its layout, the one-click
// offer, the installer URL, the bar's visibility and the installed notes'
// first-start rule.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "app/update/release_notes.h"
#include "app/update/update_notices.h"
#include "app/update/update_words.h"

using namespace UpdateInstall;

namespace {

// The primary and secondary numbers are button codes. WordsFor returns them beside the labels, and
// UpdatePrimaryKind and UpdateSecondaryKind, checked at the end, turn them into actions.
TEST(UpdateWords, EveryRowOfTheTable) {
  struct Row {
    bool one_click;
    int phase, percent, seconds;
    const char* message;
    int primary;
    const char* primary_label;
    int secondary;
    const char* secondary_label;
  };
  const char* head = "HEADLINE";
  // Without one click the phase has no effect: row two passes phase 7 and still gets the headline
  // and Download. The percentage is held to 0 to 100, so 140 reads 100 and -3 reads 0, and
  // negative seconds read 0. A primary code of 0 comes with an empty label. Phase 9 has no words
  // of its own and gives an empty message that can still be put off with Later.
  const std::vector<Row> rows = {
      {false, 0, 0, 0, "HEADLINE", 1, "Download", 0, "Later"},
      {false, 7, 50, 3, "HEADLINE", 1, "Download", 0, "Later"},
      {true, 0, 0, 0, "HEADLINE", 2, "Update", 0, "Later"},
      {true, 1, 42, 0, "Downloading the update... 42 %", 0, "", 0, "Later"},
      {true, 1, 140, 0, "Downloading the update... 100 %", 0, "", 0, "Later"},
      {true, 2, -3, 0, "The download waits for the playback to stop (0 %)", 0, "", 0, "Later"},
      {true, 3, 0, 0, "The update is ready: it installs once the player is idle", 0, "", 1, "Not Now"},
      {true, 6, 0, 0, "The update is ready: it installs once the player is idle", 0, "", 1, "Not Now"},
      {true, 4, 0, 0, "The update could not be downloaded: ERR", 4, "Try Again", 0, "Later"},
      {true, 5, 0, 0, "Closing to install the update...", 0, "", 0, "Later"},
      {true, 7, 0, 9, "Restarting to install in 9 s", 3, "Restart Now", 1, "Not Now"},
      {true, 7, 0, -1, "Restarting to install in 0 s", 3, "Restart Now", 1, "Not Now"},
      {true, 8, 0, 0, "The update installs when you close Vestrel Review", 3, "Restart Now", 0, "Later"},
      {true, 9, 0, 0, "", 0, "", 0, "Later"},
  };
  for (const Row& r : rows) {
    const BannerWords w = WordsFor(r.one_click, r.phase, r.percent, "ERR", head, r.seconds);
    SCOPED_TRACE(testing::Message() << r.one_click << " phase " << r.phase);
    EXPECT_EQ(w.message, r.message);
    EXPECT_EQ(w.primary, r.primary);
    EXPECT_EQ(w.primary_label, r.primary_label);
    EXPECT_EQ(w.secondary, r.secondary);
    EXPECT_EQ(w.secondary_label, r.secondary_label);
  }
  EXPECT_EQ(UpdatePrimaryKind(2), kUpdateStart);
  EXPECT_EQ(UpdatePrimaryKind(3), kUpdateRestartNow);
  EXPECT_EQ(UpdatePrimaryKind(4), kUpdateTryAgain);
  // Code 0 falls back to the download page just as code 1 does, so the kind alone does not tell
  // whether a primary button exists; the code or its label does.
  EXPECT_EQ(UpdatePrimaryKind(0), kUpdateDownloadPage);
  EXPECT_EQ(UpdatePrimaryKind(1), kUpdateDownloadPage);
  EXPECT_EQ(UpdateSecondaryKind(1), kUpdateNotNow);
  EXPECT_EQ(UpdateSecondaryKind(0), kUpdateLater);
}

TEST(UpdateBannerLayout, MetricsAtScalesOneAndTwoAndANarrowWindow) {
  // The same input is reused and changed step by step, so each later plan also depends on the
  // values set above it. That is why the scale and has_primary are put back before the narrow
  // case.
  UpdateBannerLayoutIn in;
  in.area_x = 0;
  in.area_y = 20;
  in.area_w = 1000;
  in.area_h = 700;
  // A fractional width, to show that the text is rounded up to 301 and not to the nearest 300.
  in.message_w = 300.4f;
  in.primary_label_w = 50;
  in.whats_new_label_w = 60;
  in.secondary_label_w = 30;
  in.has_primary = true;

  // Each button is its label's width plus 20: 50 gives 70, 60 gives 80 and 30 gives 50.
  UpdateBannerLayout a = PlanUpdateBanner(in);
  EXPECT_EQ(a.pad, 12);
  EXPECT_EQ(a.gap, 8);
  EXPECT_EQ(a.height, 26);
  EXPECT_EQ(a.inset, 3);
  EXPECT_EQ(a.margin, 16);
  // Buttons 70, 80, 50 with two gaps: 216; bar 24 + 301 + 8 + 216 = 549.
  EXPECT_FLOAT_EQ(a.bar.x1 - a.bar.x0, 549);
  // Half of the 451 left over is 225.5, and std::round takes it to 226, so the bar starts on a
  // whole pixel.
  EXPECT_FLOAT_EQ(a.bar.x0, std::round((1000 - 549) / 2.0f));
  // The bar lies 2 below the top of the area: 20 + 2 = 22, and 22 + 26 = 48. The inset of 3 then
  // puts the buttons between 25 and 45.
  EXPECT_FLOAT_EQ(a.bar.y0, 22);
  EXPECT_FLOAT_EQ(a.bar.y1, 48);
  EXPECT_FLOAT_EQ(a.text.x1 - a.text.x0, 301);
  EXPECT_FLOAT_EQ(a.primary.x0, a.bar.x0 + 12 + 301 + 8);
  EXPECT_FLOAT_EQ(a.primary.x1 - a.primary.x0, 70);
  EXPECT_FLOAT_EQ(a.whats_new.x0, a.primary.x1 + 8);
  EXPECT_FLOAT_EQ(a.later.x0, a.whats_new.x1 + 8);
  EXPECT_FLOAT_EQ(a.later.x1 - a.later.x0, 50);
  EXPECT_FLOAT_EQ(a.primary.y0, 25);
  EXPECT_FLOAT_EQ(a.primary.y1, 45);
  EXPECT_TRUE(a.bar.drawn && a.text.drawn && a.primary.drawn && a.whats_new.drawn && a.later.drawn);

  // The scale doubles the fixed measures but not the label widths, which the caller has already
  // measured. The primary button is therefore 50 + 40 = 90 wide, not 140, and the bar starts at 20
  // + 4 = 24.
  in.scale = 2;
  const UpdateBannerLayout b = PlanUpdateBanner(in);
  EXPECT_EQ(b.pad, 24);
  EXPECT_EQ(b.gap, 16);
  EXPECT_EQ(b.height, 52);
  EXPECT_EQ(b.inset, 6);
  EXPECT_EQ(b.margin, 32);
  EXPECT_FLOAT_EQ(b.bar.y0, 24);
  EXPECT_FLOAT_EQ(b.primary.x1 - b.primary.x0, 90);

  // No primary: two buttons, one gap; the primary is not drawn.
  in.scale = 1;
  in.has_primary = false;
  const UpdateBannerLayout c = PlanUpdateBanner(in);
  EXPECT_FALSE(c.primary.drawn);
  EXPECT_FLOAT_EQ(c.bar.x1 - c.bar.x0, 24 + 301 + 8 + 80 + 50 + 8);
  EXPECT_FLOAT_EQ(c.whats_new.x0, c.bar.x0 + 12 + 301 + 8);

  // Narrower than the buttons: no text, the bar cut to the available width.
  in.has_primary = true;
  in.area_w = 200;
  const UpdateBannerLayout d = PlanUpdateBanner(in);
  // A margin of 16 on both sides leaves 200 - 32 = 168, while the padding and the buttons alone
  // need 24 + 216 = 240. The text gives way first and shrinks to nothing; the primary button keeps
  // its full 70.
  EXPECT_FLOAT_EQ(d.text.x1 - d.text.x0, 0);
  EXPECT_FLOAT_EQ(d.bar.x1 - d.bar.x0, 200 - 32);
  EXPECT_FLOAT_EQ(d.primary.x1 - d.primary.x0, 70);
}

TEST(UpdateBannerLayout, AreaBeginsBelowTheEssentialToolbar) {
  struct Case {
    float y, h;
    bool drawn;
    float bottom;
    float want_y, want_h;
  };
  // In row two the toolbar ends at 90, which is 50 into the area, so the top moves to 90 and the
  // height drops to 550. In row three the area already starts lower and stays as it is. In the
  // last row the area ends at 70, above the toolbar's bottom; the height would be -20 and is held
  // at 1.
  const std::vector<Case> cases = {
      {40, 600, false, 90, 40, 600}, {40, 600, true, 90, 90, 550}, {100, 600, true, 90, 100, 600},
      {40, 30, true, 90, 90, 1},
  };
  for (const Case& c : cases) {
    // The function changes both values in place, so it works on copies and the row stays constant.
    float y = c.y, h = c.h;
    UpdateBannerAreaBelowToolbar(y, h, c.drawn, c.bottom);
    EXPECT_FLOAT_EQ(y, c.want_y);
    EXPECT_FLOAT_EQ(h, c.want_h);
  }
}

TEST(UpdateOneClick, FirstFailingRuleWinsAndLinuxIsNeverOffered) {
  const std::string sha(64, 'a');
  // These facts pass all the rules. The cases below start from a copy and spoil it, so a new rule
  // in DecideOneClick needs its passing value here too, or the cases would report the wrong
  // reason.
  OneClickFacts ok;
  ok.platform = "windows";
  ok.installer_url = "https://downloads.example/setup.exe";
  ok.size = 1000;
  ok.sha256 = sha;
  ok.installed_program_folder = true;
  ok.waiter_next_to_player = true;
  EXPECT_TRUE(DecideOneClick(ok).offered);
  EXPECT_EQ(OneClickLogLine(DecideOneClick(ok)), "[Update] one click: offered");

  struct Case {
    std::function<void(OneClickFacts&)> change;
    const char* reason;
  };
  // The reason is compared as well as the refusal, which ties each change to its own rule.
  // 1073741825 is one byte more than 1 GiB and is refused like a size of 0. The bad hash has the
  // right 64 characters, but g is not a hexadecimal digit. The test manifest row leaves
  // test_manifest_local false.
  const std::vector<Case> cases = {
      {[](OneClickFacts& f) { f.platform = "linux"; }, "not on Windows: the download page"},
      {[](OneClickFacts& f) { f.test_manifest = true; }, "the test manifest is not on this machine"},
      {[](OneClickFacts& f) { f.installed_program_folder = false; },
       "not an installed player (no installation's bin folder)"},
      {[](OneClickFacts& f) { f.installer_url.clear(); }, "the manifest gives no installer we may download"},
      {[](OneClickFacts& f) { f.size = 0; }, "the manifest gives no usable size"},
      {[](OneClickFacts& f) { f.size = 1073741825ull; }, "the manifest gives no usable size"},
      {[](OneClickFacts& f) { f.sha256 = std::string(63, 'a') + "g"; }, "the manifest gives no SHA-256"},
      {[](OneClickFacts& f) { f.waiter_next_to_player = false; }, "no VestrelUpdateWaiter.exe next to the player"},
      {[](OneClickFacts& f) { f.profile_inside_installation = true; }, "the profile is in the installation's folder"},
      // Linux fails first whatever else holds.
      {[](OneClickFacts& f) { f = OneClickFacts(); }, "not on Windows: the download page"},
  };
  for (const Case& c : cases) {
    OneClickFacts f = ok;
    c.change(f);
    const OneClickOffer o = DecideOneClick(f);
    EXPECT_FALSE(o.offered) << c.reason;
    EXPECT_EQ(o.reason, c.reason);
  }
  // A test manifest on this machine also lifts the rule about the installed program folder, so the
  // offer stands although that fact is false.
  OneClickFacts local = ok;
  local.test_manifest = true;
  local.test_manifest_local = true;
  local.installed_program_folder = false;
  EXPECT_TRUE(DecideOneClick(local).offered);
  EXPECT_EQ(OneClickLogLine(DecideOneClick(OneClickFacts())),
            "[Update] one click: not offered (not on Windows: the download page)");
}

TEST(UpdateOneClick, InstallerUrlChoice) {
  const std::string manifest = "https://dl.example:443/downloads/latest.json";
  struct Case {
    std::string url;
    bool test;
    std::string chosen;
  };
  // A path with one leading slash is joined to the manifest's origin, port included. A full https
  // address may name another host, but not under a test manifest, which accepts only its own
  // origin. Two leading slashes would name another host without a scheme, so that form is refused,
  // as are plain http, ftp and a bare file name.
  const std::vector<Case> cases = {
      {"", false, ""},
      {"https://dl.example/a.exe", false, "https://dl.example/a.exe"},
      {"https://other.example/a.exe", false, "https://other.example/a.exe"},
      {"http://other.example/a.exe", false, ""},
      {"https://other.example/a.exe", true, ""},
      {"/files/a.exe", false, "https://dl.example:443/files/a.exe"},
      {"//other.example/a.exe", false, ""},
      {"ftp://dl.example/a.exe", false, ""},
      {"a.exe", false, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseInstallerUrl(c.url, manifest, c.test), c.chosen) << c.url;
  // No origin can be taken from this manifest address, so the path cannot be completed and the
  // result is empty.
  EXPECT_EQ(ChooseInstallerUrl("/a.exe", "not a url", false), "");
  // A test manifest's own origin is fine over http.
  EXPECT_EQ(ChooseInstallerUrl("http://127.0.0.1:5/a.exe", "http://127.0.0.1:5/latest.json", true),
            "http://127.0.0.1:5/a.exe");
}

TEST(UpdateBannerShow, SetAsideVersionsAndLiveSessions) {
  struct Case {
    bool available;
    const char* latest;
    const char* aside;
    bool session;
    int show;
  };
  // Only a version newer than the one set aside brings the bar back: with 1.0.0631 aside, 0630 and
  // 0631 stay hidden and 0632 shows. A live session turns a bar that would show into 2, held back.
  // An empty aside means nothing was set aside, while one that cannot be read as a version hides
  // the bar.
  const std::vector<Case> cases = {
      {false, "1.0.0631", "", false, 0},          {true, "1.0.0631", "", false, 1},
      {true, "1.0.0631", "", true, 2},            {true, "1.0.0631", "1.0.0631", false, 0},
      {true, "1.0.0632", "1.0.0631", false, 1},   {true, "1.0.0632", "1.0.0631", true, 2},
      {true, "1.0.0630", "1.0.0631", false, 0},   {true, "1.0.0632", "not a version", false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UpdateBannerShow(c.available, c.latest, c.aside, c.session), c.show)
        << c.latest << " aside " << c.aside << " session " << c.session;
  EXPECT_STREQ(UpdateBannerShowWord(0), "hidden");
  EXPECT_STREQ(UpdateBannerShowWord(1), "shown");
  EXPECT_STREQ(UpdateBannerShowWord(2), "held_by_session");
}

TEST(UpdatePersonsClick, FiveFramesOfInjectedInputAndTheAutomationMouse) {
  // The second argument is the frame of the last injected input, -1 for none, and the third is the
  // current frame. At frame 100 an injection at 96 is four frames old and still spoils the click;
  // at 95 it is five frames old and no longer counts. The automation mouse spoils it by itself.
  EXPECT_TRUE(UpdatePersonsClick(false, -1, 100));
  EXPECT_FALSE(UpdatePersonsClick(true, -1, 100));
  EXPECT_FALSE(UpdatePersonsClick(false, 100, 100));
  EXPECT_FALSE(UpdatePersonsClick(false, 96, 100));
  EXPECT_TRUE(UpdatePersonsClick(false, 95, 100));
}

TEST(InstalledNotes, FirstStartRule) {
  // A profile last saved by 0629 and now started by 0630, whose notes match the build. The rules
  // all hold, so each case below shows what its own change does.
  ReleaseNotesFirstStart base;
  base.config_existed = true;
  base.saved_by_version = "1.0.0629";
  base.build_version = "1.0.0630";
  base.notes_version = "1.0.0630";
  base.notes_items = 7;
  EXPECT_TRUE(ReleaseNotesOpenAtFirstStart(base));
  struct Case {
    std::function<void(ReleaseNotesFirstStart&)> change;
    bool opens;
    const char* what;
  };
  // Forcing lifts two rules, the one against scripted runs and the one that the notes belong to
  // this build. It does not lift the rule that the version must have changed since the last save.
  const std::vector<Case> cases = {
      {[](ReleaseNotesFirstStart& f) { f.config_existed = false; }, false, "new profile"},
      {[](ReleaseNotesFirstStart& f) { f.saved_by_version.clear(); }, false, "saving version unknown"},
      {[](ReleaseNotesFirstStart& f) { f.saved_by_version = "1.0.0630"; }, false, "same version"},
      {[](ReleaseNotesFirstStart& f) { f.notes_items = 0; }, false, "no notes"},
      {[](ReleaseNotesFirstStart& f) { f.scripted = true; }, false, "scripted"},
      {[](ReleaseNotesFirstStart& f) { f.scripted = f.forced = true; }, true, "scripted and forced"},
      {[](ReleaseNotesFirstStart& f) {
         f.scripted = f.forced = true;
         f.saved_by_version = "1.0.0630";
       },
       false, "forced but the same version"},
      {[](ReleaseNotesFirstStart& f) { f.notes_version = "1.0.0629"; }, false, "notes of another version"},
      {[](ReleaseNotesFirstStart& f) {
         f.notes_version = "1.0.0629";
         f.forced = true;
       },
       true, "notes of another version, forced"},
  };
  for (const Case& c : cases) {
    ReleaseNotesFirstStart f = base;
    c.change(f);
    EXPECT_EQ(ReleaseNotesOpenAtFirstStart(f), c.opens) << c.what;
  }
  // An empty last version is printed as unknown.
  EXPECT_EQ(ReleaseNotesFirstStartLine("1.0.0630", "1.0.0629"),
            "[Notes] first start of 1.0.0630 (last run 1.0.0629): the release notes open");
  EXPECT_EQ(ReleaseNotesFirstStartLine("1.0.0630", ""),
            "[Notes] first start of 1.0.0630 (last run unknown): the release notes open");
}

TEST(InstalledNotes, PlainTextAndThisBuildsNotes) {
  InstalledNotes::Notes n;
  EXPECT_EQ(InstalledNotes::PlainText(n), "");
  n.fixed_items = {"a", "b"};
  EXPECT_EQ(InstalledNotes::PlainText(n), "Fixed\n- a\n- b\n");
  // The order of the sections is fixed, whichever list was filled first. Empty sections lose their
  // heading too, and the blank line stands only between two sections, never at the end.
  n.new_items = {"x"};
  EXPECT_EQ(InstalledNotes::PlainText(n), "New\n- x\n\nFixed\n- a\n- b\n");
  const InstalledNotes::Notes& now = CurrentNotes();
  // The version and the three counts are pinned to the notes built into the program, so they
  // change together with those notes.
  EXPECT_EQ(now.version, "1.0.0630");
  EXPECT_EQ(now.new_items.size(), 3u);
  EXPECT_EQ(now.improved_items.size(), 2u);
  EXPECT_EQ(now.fixed_items.size(), 2u);
  // Only the two-part version is named in the title; with a third part the title leaves the number
  // out.
  EXPECT_EQ(UpdateNotesTitle("1.7"), "What's new in Vestrel Review 1.7");
  EXPECT_EQ(UpdateNotesTitle("1.7.2"), "What's new in Vestrel Review");
}

}  // namespace
