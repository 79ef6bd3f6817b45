/*
 * Files frames in slots of 64-frame pages, grouped by clip path and layer. A lookup goes from
 * group to page to present bit; an insert takes the same way and creates what is missing. The
 * group's page list owns the pages, while the hash and the direct index hold plain pointers, so
 * the three must change together. Emptied pages and groups go at once, except during a visit, when
 * the sweep after the outermost visit removes them. Even const lookups write the memo, so
 * concurrent readers need a lock outside.
 */
#include "media/frame_table.h"

#include <algorithm>

namespace {
// Freed pages kept for the next new page: playback frees one behind the
// playhead about as often as it fills one ahead.
constexpr std::size_t kSparePages = 4;
}  // namespace

FrameTable::FrameTable() = default;
FrameTable::~FrameTable() = default;

FrameTable::Group* FrameTable::find_group(std::string_view path, std::int32_t layer) const {
  for (const Memo& m : memo_) {
    if (m.group && m.group->key.layer == layer && m.group->path() == path) return m.group;
  }
  auto it = by_clip_.find(path);
  if (it == by_clip_.end()) return nullptr;
  for (Group* g : it->second) {
    if (g->key.layer == layer) {
      // The two memo entries are overwritten in turn, so work that alternates between two groups
      // stays off the hash.
      memo_[memo_next_].group = g;
      memo_next_ ^= 1;
      return g;
    }
  }
  return nullptr;
}

FrameTable::Page* FrameTable::find_page(Group& g, std::int64_t number) const {
  if (g.dense) {
    const std::int64_t i = number - g.base;
    // A dense group has all its pages in the directory, so an index outside it means there is no
    // such page.
    return i >= 0 && i < std::int64_t(g.dir.size()) ? g.dir[std::size_t(i)] : nullptr;
  }
  auto it = g.by_number.find(number);
  return it == g.by_number.end() ? nullptr : it->second;
}

FrameTable::Ref FrameTable::locate(std::string_view path, std::int32_t frame, std::int32_t layer) const {
  Group* g = find_group(path, layer);
  if (!g || g->count == 0) return {};
  // Frame 130 is page 2, slot 2. Frame -1 is page -1, slot 63, so negative frames need no special
  // case.
  Page* page = find_page(*g, PageOf(frame));
  if (!page) return {};
  const int s = int(frame & (kPageSlots - 1));
  if (!(page->present & (1ull << s))) return {};
  return {g, frame, &page->slots[s]};
}

FrameTable::Ref FrameTable::emplace(const FrameID& key, bool* inserted) {
  Group* g = find_group(key.path, key.layer);
  if (!g) {
    auto owned = std::make_unique<Group>();
    owned->key = FrameID(key.path, 0, key.layer);
    g = owned.get();
    groups_.push_back(std::move(owned));
    try {
      std::vector<Group*>& layers = by_clip_[key.path];
      try {
        layers.push_back(g);
      } catch (...) {
        // A clip entry made just now would otherwise stay behind with no layers; the outer handler
        // then takes the group itself off the list.
        if (layers.empty()) by_clip_.erase(key.path);
        throw;
      }
    } catch (...) {
      groups_.pop_back();
      throw;
    }
    memo_[memo_next_].group = g;
    memo_next_ ^= 1;
  }
  const std::int64_t number = PageOf(key.frame);
  Page* page = find_page(*g, number);
  if (!page) {
    std::unique_ptr<Page> owned;
    if (!spare_pages_.empty()) {
      owned = std::move(spare_pages_.back());
      spare_pages_.pop_back();
    } else {
      owned = std::make_unique<Page>();
    }
    // A spare page's slots are already empty, because erase resets each frame before its page can
    // be dropped. Only these fields are stale.
    owned->number = number;
    owned->present = 0;
    owned->index = std::uint32_t(g->pages.size());
    page = owned.get();
    g->by_number.emplace(number, page);
    try {
      g->pages.push_back(std::move(owned));
      index_page(*g, page);
    } catch (...) {
      // If push_back threw, `owned` still holds the page and there is nothing to pop. If
      // index_page threw, the page is the last in the list. Either way the group goes on with the
      // hash alone.
      if (g->pages.size() > page->index && g->pages.back().get() == page) g->pages.pop_back();
      g->by_number.erase(number);
      g->dense = false;  // the direct index may be partly written
      g->dir.clear();
      throw;
    }
  }
  const int s = int(key.frame & (kPageSlots - 1));
  const bool fresh = !(page->present & (1ull << s));
  if (fresh) {
    page->present |= 1ull << s;
    ++g->count;
    ++size_;
  }
  if (inserted) *inserted = fresh;
  return {g, key.frame, &page->slots[s]};
}

void FrameTable::index_page(Group& g, Page* page) const {
  if (!g.dense) return;
  const std::int64_t n = page->number;
  if (g.dir.empty()) {
    g.base = n;
    g.dir.assign(1, page);
    return;
  }
  const std::int64_t lo = std::min(g.base, n);
  const std::int64_t hi = std::max(g.base + std::int64_t(g.dir.size()) - 1, n);
  // The limit is 65536 pages, about 4.2 million frames: pages 0 and 65536 together span 65537 and
  // end the direct index. Nothing here turns dense on again for that group.
  if (hi - lo + 1 > kMaxDirectory) {
    // Far-spread frames: the hash of page numbers alone serves them.
    g.dense = false;
    g.dir.clear();
    g.dir.shrink_to_fit();
    return;
  }
  // With base 10 and three entries, page 7 puts three nulls in front and moves base to 7; page 15
  // instead grows the directory to six entries.
  if (n < g.base) {
    g.dir.insert(g.dir.begin(), std::size_t(g.base - n), nullptr);
    g.base = n;
  } else if (n >= g.base + std::int64_t(g.dir.size())) {
    g.dir.resize(std::size_t(n - g.base + 1), nullptr);
  }
  g.dir[std::size_t(n - g.base)] = page;
}

const FrameID& FrameTable::key_of(const Ref& ref) const {
  ref.group->key.frame = ref.frame;
  return ref.group->key;
}

void FrameTable::erase(const Ref& ref) {
  if (!ref) return;
  Group& g = *ref.group;
  Page* page = find_page(g, PageOf(ref.frame));
  const int s = int(ref.frame & (kPageSlots - 1));
  if (!page || !(page->present & (1ull << s))) return;
  page->present &= ~(1ull << s);
  page->slots[s].frame.reset();
  --g.count;
  --size_;
  if (page->present != 0) return;
  // A visit walks the pages by position, and a drop would move the last page into the gap, where
  // the visit would miss it. The empty page therefore waits for the sweep.
  if (visiting_ > 0) {
    swept_ = false;
    return;
  }
  drop_page(g, page);
  if (g.count == 0) drop_group(&g);
}

void FrameTable::drop_page(Group& g, Page* page) const {
  const std::uint32_t i = page->index;
  g.by_number.erase(page->number);
  if (g.dense) {
    g.dir[std::size_t(page->number - g.base)] = nullptr;
    while (!g.dir.empty() && g.dir.back() == nullptr) g.dir.pop_back();
    // Both ends are trimmed so that the span covers only pages still held: with pages 5 and 7,
    // dropping 5 removes two entries and moves base to 7.
    std::size_t lead = 0;
    while (lead < g.dir.size() && g.dir[lead] == nullptr) ++lead;
    if (lead > 0) {
      g.dir.erase(g.dir.begin(), g.dir.begin() + std::ptrdiff_t(lead));
      g.base += std::int64_t(lead);
    }
  }
  std::unique_ptr<Page> owned = std::move(g.pages[i]);
  // The last page fills the gap and takes over the index, which avoids shifting the list; page
  // order in the list therefore means nothing.
  if (i + 1 != g.pages.size()) {
    g.pages[i] = std::move(g.pages.back());
    g.pages[i]->index = i;
  }
  g.pages.pop_back();
  if (spare_pages_.size() < kSparePages) {
    try {
      spare_pages_.push_back(std::move(owned));
    } catch (...) {
      // The page is simply freed.
    }
  }
}

void FrameTable::drop_group(Group* g) const {
  // The memo and the clip map let go first, because both hold plain pointers and the map lookup
  // reads the key inside the group.
  for (Memo& m : memo_) {
    if (m.group == g) m.group = nullptr;
  }
  auto it = by_clip_.find(g->key.path);
  if (it != by_clip_.end()) {
    auto& layers = it->second;
    layers.erase(std::remove(layers.begin(), layers.end(), g), layers.end());
    if (layers.empty()) by_clip_.erase(it);
  }
  auto owned = std::find_if(groups_.begin(), groups_.end(), [g](const auto& p) { return p.get() == g; });
  if (owned != groups_.end()) {
    if (owned + 1 != groups_.end()) std::swap(*owned, groups_.back());
    groups_.pop_back();
  }
}

void FrameTable::sweep() const {
  if (swept_) return;
  swept_ = true;
  // Both loops run backwards because a drop moves the last element into the gap, and that element
  // has already been checked.
  for (std::size_t gi = groups_.size(); gi-- > 0;) {
    Group& g = *groups_[gi];
    for (std::size_t p = g.pages.size(); p-- > 0;) {
      if (g.pages[p]->present == 0) drop_page(g, g.pages[p].get());
    }
    if (g.count == 0) drop_group(&g);
  }
}

void FrameTable::clear() {
  // These pages are freed with their groups and do not join the spares; spares already held stay
  // for reuse.
  by_clip_.clear();
  groups_.clear();
  for (Memo& m : memo_) m.group = nullptr;
  size_ = 0;
  swept_ = true;
}

std::size_t FrameTable::group_count() const { return groups_.size(); }

std::size_t FrameTable::page_count() const {
  std::size_t n = 0;
  for (const auto& g : groups_) n += g->pages.size();
  return n;
}
