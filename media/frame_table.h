// The RAM cache's table of frames, flat per clip and layer: a clip key and
// layer name a group (found through a small memo of the last groups used,
// else one hash of the key text), and a group keeps its frames in 64-frame
// pages of slots. A lookup is a group match plus a page and a slot; an insert
// writes a slot and allocates only when a page is new (and a freed page is
// kept for the next). The key text lives once per group, not per frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "media/frame_data.h"

struct CachedFrame {
  SharedFrame frame;
};

class FrameTable {
 public:
  struct Group;
  // A filed frame; valid until it is erased or the table is cleared.
  struct Ref {
    Group* group = nullptr;
    std::int32_t frame = 0;
    CachedFrame* entry = nullptr;
    explicit operator bool() const { return entry != nullptr; }
  };

  FrameTable();
  ~FrameTable();
  FrameTable(const FrameTable&) = delete;
  FrameTable& operator=(const FrameTable&) = delete;

  CachedFrame* find(const FrameID& key) const { return locate(key).entry; }
  Ref locate(const FrameID& key) const { return locate(key.path, key.frame, key.layer); }
  Ref locate(std::string_view path, std::int32_t frame, std::int32_t layer) const;
  // The slot for `key`, filed empty when it was not there.
  Ref emplace(const FrameID& key, bool* inserted = nullptr);
  void erase(const Ref& ref);
  void clear();
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The key of a filed frame. The text is the group's; the record is reused
  // by the next call on the same group.
  const FrameID& key_of(const Ref& ref) const;

  // Calls visit(const FrameID&, CachedFrame&) for every filed frame; the
  // visitor may erase the frame it is given (and no other).
  template <class Visit>
  void for_each(Visit visit) const {
    ++visiting_;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
      Group& gr = *groups_[g];
      if (gr.count == 0) continue;
      for (std::size_t p = 0; p < gr.pages.size(); ++p) {
        Page* page = gr.pages[p].get();
        for (std::uint64_t bits = page->present; bits != 0; bits &= bits - 1) {
          const int s = __builtin_ctzll(bits);
          if (!(page->present & (1ull << s))) continue;
          gr.key.frame = std::int32_t((page->number << kPageShift) + s);
          visit(static_cast<const FrameID&>(gr.key), page->slots[s]);
        }
      }
    }
    if (--visiting_ == 0) sweep();
  }
  // The same over the frames of one clip key and layer.
  template <class Visit>
  void for_each_of(std::string_view path, std::int32_t layer, Visit visit) const {
    Group* gr = find_group(path, layer);
    if (!gr || gr->count == 0) return;
    ++visiting_;
    for (std::size_t p = 0; p < gr->pages.size(); ++p) {
      Page* page = gr->pages[p].get();
      for (std::uint64_t bits = page->present; bits != 0; bits &= bits - 1) {
        const int s = __builtin_ctzll(bits);
        if (!(page->present & (1ull << s))) continue;
        gr->key.frame = std::int32_t((page->number << kPageShift) + s);
        visit(static_cast<const FrameID&>(gr->key), page->slots[s]);
      }
    }
    if (--visiting_ == 0) sweep();
  }

  // How many groups and pages are held (for tests of the upkeep).
  std::size_t group_count() const;
  std::size_t page_count() const;

 private:
  static constexpr int kPageShift = 6;
  static constexpr std::int64_t kPageSlots = std::int64_t(1) << kPageShift;
  struct Page {
    std::int64_t number = 0;  // frames number*64 .. number*64+63
    std::uint64_t present = 0;
    std::uint32_t index = 0;  // its place in the group's list
    CachedFrame slots[kPageSlots];
  };

 public:
  struct Group {
    FrameID key;  // path and layer; frame is scratch
    std::size_t count = 0;
    std::vector<std::unique_ptr<Page>> pages;
    std::unordered_map<std::int64_t, Page*> by_number;
    // While the pages span few numbers, a direct index of them from `base`.
    bool dense = true;
    std::int64_t base = 0;
    std::vector<Page*> dir;
    std::string_view path() const { return key.path; }
  };

 private:
  struct Memo {
    Group* group = nullptr;
  };
  static constexpr std::int64_t kMaxDirectory = std::int64_t(1) << 16;  // pages
  static std::int64_t PageOf(std::int32_t f) { return std::int64_t(f) >> kPageShift; }
  void index_page(Group& g, Page* page) const;
  Group* find_group(std::string_view path, std::int32_t layer) const;
  Page* find_page(Group& g, std::int64_t number) const;
  void drop_page(Group& g, Page* page) const;
  void drop_group(Group* g) const;
  void sweep() const;

  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // Groups by clip key text: each key's groups, one per layer.
  mutable std::unordered_map<std::string, std::vector<Group*>, TextHash, std::equal_to<>> by_clip_;
  mutable std::vector<std::unique_ptr<Group>> groups_;
  mutable Memo memo_[2];
  mutable int memo_next_ = 0;
  mutable std::vector<std::unique_ptr<Page>> spare_pages_;
  mutable int visiting_ = 0;
  mutable bool swept_ = true;  // no emptied page or group waits for a sweep
  std::size_t size_ = 0;
};
