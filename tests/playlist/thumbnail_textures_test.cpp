/*
 * Follows finished thumbnail pictures into the textures that show them. A card result goes to its
 * playlist row or, with a negative row, to a slot of the import list; a regrade result overwrites
 * a texture that is still shown; a decoded frame becomes a timeline thumbnail directly. Results
 * arrive after the rows may have changed, so path, generation and texture are compared before
 * anything is applied. FakeGl replaces the real texture calls through global hooks, so each test
 * that makes textures installs it first and keeps it alive to the end.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "playlist/strip_textures.h"
#include "playlist/drops.h"
#include "playlist/playlist_manager.h"
#include "playlist/thumbnail_pixels.h"
#include "playlist/thumbnail_textures.h"

namespace {

// Textures as the GL would hold them: name -> size and first pixel.
struct FakeGl {
  // Numbering from 100 keeps created textures nonzero, since 0 means no texture, and apart from
  // the small numbers that tests write into rows by hand.
  uint32_t next = 100;
  std::map<uint32_t, std::vector<uint8_t>> live;
  std::vector<uint32_t> replaced, removed;
  std::vector<uint32_t> freed;  // through the strip-texture release

  // The hooks capture this object, so it must outlive every texture call; the destructor takes
  // them out again. Two ways of letting go are recorded separately: removed for direct deletion
  // and freed for release through the strip texture guard.
  void Install() {
    ThumbnailTextureOps ops;
    ops.create = [this](int32_t w, int32_t h, const uint8_t* rgba) {
      const uint32_t t = next++;
      live[t].assign(rgba, rgba + size_t(w) * h * 4);
      return t;
    };
    ops.replace = [this](uint32_t t, int32_t w, int32_t h, const uint8_t* rgba) {
      replaced.push_back(t);
      live[t].assign(rgba, rgba + size_t(w) * h * 4);
      return true;
    };
    ops.remove = [this](uint32_t t) {
      removed.push_back(t);
      live.erase(t);
    };
    SetThumbnailTextureOps(ops);
    StripTextures::StripTextureGuard::Instance().SetHooks([this](uint32_t t, const std::string&) { freed.push_back(t); }, nullptr);
  }
  ~FakeGl() {
    SetThumbnailTextureOps({});
    StripTextures::StripTextureGuard::Instance().SetHooks(nullptr, nullptr);
  }
};

PlaylistItem Row(const std::string& path) {
  PlaylistItem r;
  r.path = path;
  r.thumbnail_space_resolved = true;
  return r;
}

// Makes a matching pair of pictures, 4 x 2 with four components: 32 bytes to show and 32 floats to
// keep. Every component holds the same value, so one byte is enough to tell which result became a
// texture.
ThumbnailResult Result(int32_t row, const std::string& path, uint8_t red) {
  ThumbnailResult r;
  r.row = row;
  r.path = path;
  r.width = 4;
  r.height = 2;
  r.pixels.assign(4 * 2 * 4, red);
  r.raw_pixels.assign(4 * 2 * 4, red / 255.0f);
  r.raw_width = 4;
  r.raw_height = 2;
  return r;
}

// Returns what is queued and empties the queue, so it also serves to clear leftovers before a test
// starts.
std::vector<ThumbnailRequest> TakeRequests() {
  std::vector<ThumbnailRequest> out;
  ThumbnailRequest r;
  while (thumbnail_request_queue.try_dequeue(r)) out.push_back(r);
  return out;
}

}  // namespace

TEST(ThumbnailAccept, CardResultsBecomeTexturesOfTheirRow) {
  FakeGl gl;
  gl.Install();
  PlaylistManager store;
  store.push_back(Row("/m/a.mov"));
  store.push_back(Row("/m/b.mov"));

  // The normalised paths agree: the row gets the texture and keeps the raw picture.
  ASSERT_TRUE(AcceptThumbnailResult(store, Result(1, "\\m\\b.mov", 7)));
  const uint32_t first = store[1].thumbnail_texture;
  EXPECT_NE(first, 0u);
  EXPECT_EQ(gl.live[first][0], 7);
  EXPECT_EQ(store[1].thumbnail_width, 4);
  EXPECT_EQ(store[1].thumbnail_height, 2);
  EXPECT_EQ(store[1].thumbnail_pixels.size(), 32u);
  // The count is in bytes, not floats: 32 floats make 128.
  EXPECT_EQ(store[1].raw_thumbnail_bytes, 32u * sizeof(float));
  EXPECT_EQ(store[0].thumbnail_texture, 0u);

  // A newer picture replaces the card; the old texture is released and the
  // byte count follows the kept picture, not the sum of both.
  ASSERT_TRUE(AcceptThumbnailResult(store, Result(1, "/m/b.mov", 9)));
  EXPECT_NE(store[1].thumbnail_texture, first);
  // The old card goes through the guard's release hook and not through a direct removal.
  EXPECT_EQ(gl.freed, std::vector<uint32_t>{first});
  EXPECT_EQ(store[1].raw_thumbnail_bytes, 32u * sizeof(float));

  // Rows that are gone take nothing.
  EXPECT_FALSE(AcceptThumbnailResult(store, Result(5, "/m/b.mov", 1)));
}

TEST(ThumbnailAccept, ARowShowingAnotherFileIsAskedAgain) {
  FakeGl gl;
  gl.Install();
  TakeRequests();
  SetThumbnailRequestHook(&PushThumbnailRequest);
  PlaylistManager store;
  store.push_back(Row("/m/a.mov"));
  store.push_back(Row("/m/b.mov"));
  store.push_back(Row("/m/c.mov"));
  store.push_back(Row("/m/relinked.mov"));  // row 3 was "/m/d.mov" when asked
  // The picture is of the file the row used to show. It is rejected before a texture is made, and
  // the row's present path is requested instead, so the row does not stay empty.
  EXPECT_FALSE(AcceptThumbnailResult(store, Result(3, "/m/d.mov", 5)));
  EXPECT_EQ(store[3].thumbnail_texture, 0u);
  EXPECT_TRUE(gl.live.empty());
  const std::vector<ThumbnailRequest> again = TakeRequests();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].row, 3);
  EXPECT_EQ(again[0].path, "/m/relinked.mov");
  SetThumbnailRequestHook(nullptr);
}

TEST(ThumbnailAccept, AKeptPictureOfTheWrongSizeIsRefused) {
  FakeGl gl;
  gl.Install();
  PlaylistManager store;
  store.push_back(Row("/m/a.mov"));
  const int64_t before = g_raw_thumbnail_refusals.load();
  ThumbnailResult r = Result(0, "/m/a.mov", 3);
  // 4 x 2 x 4 needs 32 floats. One too few makes only the kept picture unusable; the bytes for
  // display are intact, so the result is still accepted.
  r.raw_pixels.resize(31);
  ASSERT_TRUE(AcceptThumbnailResult(store, std::move(r)));
  EXPECT_NE(store[0].thumbnail_texture, 0u);  // still shown
  EXPECT_TRUE(store[0].thumbnail_pixels.empty());
  // Sizes and byte count stay at zero together with the empty buffer, so nothing describes pixels
  // that are not there.
  EXPECT_EQ(store[0].thumbnail_width, 0);
  EXPECT_EQ(store[0].raw_thumbnail_bytes, 0u);
  EXPECT_EQ(g_raw_thumbnail_refusals.load(), before + 1);
}

TEST(ThumbnailAccept, PopupEntriesFillTheirSlot) {
  FakeGl gl;
  gl.Install();
  PlaylistManager store;
  g_dir_import_items = {"/in/a.png", "/in/b.mov"};
  g_dir_import_textures.assign(2, 0);
  // Row -2 decodes to slot 1, since the slot is -1 - row; the path must also match the entry in
  // that slot.
  ASSERT_TRUE(AcceptThumbnailResult(store, Result(-2, "/in/b.mov", 4)));
  const uint32_t t = g_dir_import_textures[1];
  EXPECT_NE(t, 0u);
  EXPECT_EQ(g_dir_import_textures[0], 0u);
  // A second picture for the slot deletes the first.
  ASSERT_TRUE(AcceptThumbnailResult(store, Result(-2, "/in/b.mov", 6)));
  // Import list textures are deleted directly, unlike row cards, which go through the guard.
  EXPECT_EQ(gl.removed, std::vector<uint32_t>{t});
  // Beyond the list, or for an entry that names another file now: dropped.
  EXPECT_FALSE(AcceptThumbnailResult(store, Result(-3, "/in/c.png", 4)));
  EXPECT_FALSE(AcceptThumbnailResult(store, Result(-1, "/in/other.png", 4)));
  FreeDirImportTextures();
  // Freeing zeroes the slots but keeps their number, so the texture list still lines up with the
  // item list.
  EXPECT_EQ(g_dir_import_textures, (std::vector<uint32_t>{0, 0}));
  EXPECT_TRUE(gl.live.empty());
  // Both lists are globals and would otherwise be seen by later tests.
  g_dir_import_items.clear();
  g_dir_import_textures.clear();
}

TEST(ThumbnailAccept, RegradeResultsNeedTheirGenerationAndTheirTexture) {
  FakeGl gl;
  gl.Install();
  PlaylistManager store;
  store.push_back(Row("/m/a.mov"));
  store[0].thumbnail_texture = 40;
  store[0].timeline_thumbnails[0][12] = 41;
  // The three counters get different values, so a result judged by the wrong one fails: a card
  // pass result of generation 6 matches rows but not cards, which is 2.
  RegradeGenerations now;
  now.rows = 6;
  now.cards = 2;
  now.track_b = 9;

  auto result = [](ThumbnailRegradeKind kind, int64_t gen, uint32_t tex, int32_t frame) {
    ThumbnailRegradeResult r;
    r.kind = kind;
    r.generation = gen;
    r.texture = tex;
    r.row = 0;
    r.path = "/m/a.mov";
    // A frame of 0 or more makes the result a timeline picture on layer 0; -1 makes it a card.
    r.layer = frame >= 0 ? 0 : -1;
    r.frame = frame;
    r.width = 1;
    r.height = 1;
    r.pixels = {1, 2, 3, 255};
    return r;
  };
  struct Case {
    const char* what;
    ThumbnailRegradeResult r;
    bool applied;
  } cases[] = {
      {"row, current generation", result(ThumbnailRegradeKind::Row, 6, 40, -1), true},
      {"row, made under generation 5", result(ThumbnailRegradeKind::Row, 5, 40, -1), false},
      {"card pass, current", result(ThumbnailRegradeKind::CardPass, 2, 40, -1), true},
      {"card pass judged by its own counter", result(ThumbnailRegradeKind::CardPass, 6, 40, -1), false},
      {"no texture", result(ThumbnailRegradeKind::Row, 6, 0, -1), false},
      {"the card was replaced since", result(ThumbnailRegradeKind::Row, 6, 39, -1), false},
      {"timeline thumbnail still shown", result(ThumbnailRegradeKind::Row, 6, 41, 12), true},
      {"timeline thumbnail of another frame", result(ThumbnailRegradeKind::Row, 6, 41, 13), false},
  };
  for (Case& c : cases) {
    gl.replaced.clear();
    EXPECT_EQ(AcceptRegradeResult(store, now, std::move(c.r)), c.applied) << c.what;
    // Checks the texture calls as well as the return value, so a rejected result must not have
    // touched any texture.
    EXPECT_EQ(gl.replaced.size(), c.applied ? 1u : 0u) << c.what;
  }
  // A row that shows another file now takes nothing.
  ThumbnailRegradeResult moved = result(ThumbnailRegradeKind::Row, 6, 40, -1);
  moved.path = "/m/other.mov";
  EXPECT_FALSE(AcceptRegradeResult(store, now, std::move(moved)));
}

TEST(ThumbnailAccept, TheFrameOnScreenBecomesItsTimelineThumbnail) {
  FakeGl gl;
  gl.Install();
  PlaylistManager store;
  store.push_back(Row("/m/a.mov"));

  // 320 x 180 bytes, 3 components: left half red, right half blue.
  SharedFrame f = MakeFrame();
  f->state = FrameData::kComplete;
  f->width = 320;
  f->height = 180;
  f->has_alpha = false;
  f->gl_type = GlType::kUnsignedByte;
  f->pixels = std::make_shared<PixelBuffer>(size_t(320) * 180 * 3, 0);
  // Writes one component per pixel into zeroed bytes: offset 0 is red for x below 160, offset 2 is
  // blue from there on.
  for (int y = 0; y < 180; ++y)
    for (int x = 0; x < 320; ++x) (*f->pixels)[(size_t(y) * 320 + x) * 3 + (x < 160 ? 0 : 2)] = 255;

  GenerateThumbnailForFrame(store, 0, 2, 17, f);
  // The frame is halved from 320 x 180 to 160 x 90, so the colour edge moves from column 160 to
  // column 80. Columns 79 and 80 are checked below to show that the edge stays sharp.
  ASSERT_EQ(store[0].raw_thumbnail_sizes[2][17], std::make_pair(160, 90));
  const std::vector<float>& raw = store[0].raw_thumbnails[2][17];
  ASSERT_EQ(raw.size(), size_t(160) * 90 * 4);
  EXPECT_FLOAT_EQ(raw[0], 1.0f);
  EXPECT_FLOAT_EQ(raw[(79) * 4 + 2], 0.0f);
  EXPECT_FLOAT_EQ(raw[(80) * 4 + 2], 1.0f);
  // The source has three components, so alpha is filled in as fully opaque.
  EXPECT_FLOAT_EQ(raw[3], 1.0f);
  const uint32_t t = store[0].timeline_thumbnails[2][17];
  ASSERT_NE(t, 0u);
  // Loose bounds, because the shown picture is a processed version of the raw one; it only has to
  // be clearly red.
  EXPECT_GT(gl.live[t][0], 200);
  EXPECT_LT(gl.live[t][2], 40);

  // Nothing for a placeholder, an unfinished frame or a row that is not there.
  SharedFrame p = MakePlaceholderFrame(FrameID("/m/a.mov", 18), nullptr);
  GenerateThumbnailForFrame(store, 0, 2, 18, p);
  f->state = FrameData::kFilling;
  GenerateThumbnailForFrame(store, 0, 2, 19, f);
  f->state = FrameData::kComplete;
  GenerateThumbnailForFrame(store, 3, 2, 20, f);
  // Frame 17 is still the only entry, so the three refused calls did not even leave an empty slot
  // in the map.
  EXPECT_EQ(store[0].timeline_thumbnails[2].size(), 1u);

  // BC6H blocks too short to decode give a black picture, not a read past them.
  SharedFrame bc = MakeFrame();
  bc->state = FrameData::kComplete;
  bc->width = 8;
  bc->height = 8;
  bc->gpu_tag = GlType::kCompressedBc6hUfloat;
  // An 8 x 8 picture is four blocks of 16 bytes, 64 in all, and only 16 are given.
  bc->pixels = std::make_shared<PixelBuffer>(16, 0xff);
  GenerateThumbnailForFrame(store, 0, 2, 21, bc);
  const std::vector<float>& black = store[0].raw_thumbnails[2][21];
  // Width is 160 here too and height follows the shape of the frame, so a square one gives 160 x
  // 160.
  ASSERT_EQ(black.size(), size_t(160) * 160 * 4);
  for (size_t i = 0; i < black.size(); ++i) ASSERT_EQ(black[i], 0.0f) << i;
}

TEST(ThumbnailAccept, ViewsCopyRowsWithoutTheirKeptPictures) {
  PlaylistManager store;
  PlaylistItem row = Row("/m/a.mov");
  row.thumbnail_texture = 5;
  row.thumbnail_pixels.assign(160 * 90 * 4, 0.5f);
  row.thumbnail_width = 160;
  row.thumbnail_height = 90;
  row.raw_thumbnails[0][3].assign(160 * 90 * 4, 0.25f);
  row.raw_thumbnail_sizes[0][3] = {160, 90};
  row.notes = "keep";
  store.push_back(row);
  // Each kept picture is 57600 floats, so copies for views leave them out. Sizes, textures and
  // notes are still copied, which means a size in a view does not imply that pixels are present.
  const std::vector<PlaylistItem> views = store.GetItemsCopyForViews();
  ASSERT_EQ(views.size(), 1u);
  EXPECT_TRUE(views[0].thumbnail_pixels.empty());
  EXPECT_TRUE(views[0].raw_thumbnails.empty());
  EXPECT_EQ(views[0].thumbnail_width, 160);
  EXPECT_EQ(views[0].thumbnail_texture, 5u);
  EXPECT_EQ(views[0].raw_thumbnail_sizes.at(0).at(3), std::make_pair(160, 90));
  EXPECT_EQ(views[0].notes, "keep");
  PlaylistItem one;
  ASSERT_TRUE(store.GetItemCopyForViews(0, one));
  EXPECT_TRUE(one.raw_thumbnails.empty());
  EXPECT_EQ(one.notes, "keep");
  // There is only row 0; an index past the end returns false.
  EXPECT_FALSE(store.GetItemCopyForViews(1, one));
  // The row itself keeps them.
  EXPECT_EQ(store[0].thumbnail_pixels.size(), size_t(160) * 90 * 4);
  EXPECT_EQ(store[0].raw_thumbnails[0][3].size(), size_t(160) * 90 * 4);
}
