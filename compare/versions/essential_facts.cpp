/*
 * Answers per-frame questions about which version a playlist row shows and which row shows a
 * version, from a cache instead of walking the matrix. EssentialFactsOfRow starts a refresh that
 * runs in order: matrix facts, then menu labels, then rows, each step using what the one before
 * produced. Results are indexes and pointers into that cache, so they do not outlive a rebuild.
 * The review context builds on the same facts, with tracker and stored values laid on top.
 */
#include "compare/versions/essential_facts.h"

#include <imgui.h>

#include <mutex>

#include "app/core/text.h"
#include "compare/versions/review_context_store.h"
#include "playlist/media_identity.h"
#include "playlist/playlist_manager.h"

EssentialFactsCache g_essential_facts;

namespace {

// Keeps an empty path empty, so that versions and rows without media stay out of the indexes.
std::string Norm(const std::string& path) { return path.empty() ? std::string() : NormalizePath(path); }

// Takes the matrix lock and the playlist lock one after the other, never together, which keeps to
// the lock order of the matrix.
void RefreshOncePerFrame(EssentialFactsCache& c) {
  const int frame = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : -1;
  // Without an interface frame to go by, every call refreshes.
  if (frame >= 0 && c.refreshed_once && frame == c.refreshed_frame) return;
  c.refreshed_frame = frame;
  c.refreshed_once = true;
  // Read before locking: if the matrix changes in between, the stored number is the older one and
  // the next refresh rebuilds again, so no change is missed.
  const std::uint64_t generation = g_matrix_generation.load();
  if (!c.matrix_built || generation != c.built_generation) {
    std::lock_guard<std::mutex> lk(g_matrix_mut);
    c.RebuildMatrix(generation);
  }
  // Comes after the rebuild, which resets the labels to plain names and clears labels_current.
  if (!c.labels_current || g_version_requests.generation != c.requests_generation) c.Relabel(g_version_requests);
  // Paths are copied under the lock so that normalizing them happens without holding it.
  std::vector<std::string> paths;
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    for (const PlaylistItem& it : g_playlist.rows_unlocked()) paths.push_back(it.path);
  }
  c.RefreshRows(paths);
}

}  // namespace

void EssentialFactsCache::RebuildMatrix(std::uint64_t generation) { RebuildMatrixFrom(g_matrix, generation); }

void EssentialFactsCache::RebuildMatrixFrom(const VersionMatrix& matrix, std::uint64_t generation) {
  facts.clear();
  by_path.clear();
  for (const auto& [seq_name, seq] : matrix)
    for (const auto& [shot_name, shot] : seq.shots)
      for (const auto& [dept_name, dept] : shot.departments) {
        EssentialMatrixFacts f;
        f.sequence = seq_name;
        f.shot = shot_name;
        f.department = dept_name;
        for (const MatrixVersion& v : dept.versions) {
          f.versions.push_back(v.name);
          f.paths.push_back(v.item.path);
          f.version_ids.push_back(v.id);
          f.norm_paths.push_back(Norm(v.item.path));
          f.here.push_back(v.available);
        }
        // Gives the labels the right length; Relabel then writes them by index.
        f.menu_labels = f.versions;
        facts.push_back(std::move(f));
      }
  // try_emplace keeps the first entry, so a path filed in several places resolves to the first in
  // matrix order.
  for (std::size_t i = 0; i < facts.size(); ++i)
    for (std::size_t j = 0; j < facts[i].norm_paths.size(); ++j)
      if (!facts[i].norm_paths[j].empty())
        by_path.try_emplace(facts[i].norm_paths[j], static_cast<std::int32_t>(i), static_cast<std::int32_t>(j));
  // The rows hold indexes into the old facts, so each must be looked up again even if its path is
  // unchanged.
  for (Row& r : rows) r.valid = false;
  ++revision;
  built_generation = generation;
  matrix_built = true;
  labels_current = false;
}

void EssentialFactsCache::Relabel(const VersionRequests& requests) {
  for (EssentialMatrixFacts& f : facts)
    for (std::size_t i = 0; i < f.versions.size(); ++i) {
      // A pending request wins over availability, so "v003" reads "v003 (downloading)" whether or
      // not it is here. Each label is built from the plain name, so suffixes do not pile up.
      if (requests.pending.count(f.version_ids[i]))
        f.menu_labels[i] = f.versions[i] + " (downloading)";
      else if (f.here[i])
        f.menu_labels[i] = f.versions[i];
      else
        f.menu_labels[i] = f.versions[i] + " (not here)";
    }
  labels_current = true;
  requests_generation = requests.generation;
  ++revision;
}

void EssentialFactsCache::RefreshRows(const std::vector<std::string>& row_paths) {
  bool reindex = false;
  if (!rows_built || rows.size() != row_paths.size()) {
    rows.resize(row_paths.size());
    reindex = true;
  }
  for (std::size_t u = 0; u < row_paths.size(); ++u) {
    Row& r = rows[u];
    // Only rows whose path changed, or that a matrix rebuild marked invalid, pay for normalizing
    // and lookup.
    if (r.valid && r.path == row_paths[u]) continue;
    r.path = row_paths[u];
    r.norm = Norm(r.path);
    r.fact = r.version = -1;
    if (!r.norm.empty()) {
      const auto it = by_path.find(r.norm);
      if (it != by_path.end()) {
        r.fact = it->second.first;
        r.version = it->second.second;
      }
    }
    r.valid = true;
    reindex = true;
  }
  // An unchanged playlist leaves `revision` alone, so menus do not rebuild their lists for
  // nothing.
  if (!reindex) return;
  row_by_norm.clear();
  // When several rows show the same file, the first one is the answer.
  for (std::size_t u = 0; u < rows.size(); ++u)
    if (!rows[u].norm.empty()) row_by_norm.try_emplace(rows[u].norm, static_cast<std::int32_t>(u));
  ++revision;
  rows_built = true;
}

const EssentialMatrixFacts* EssentialFactsOfRow(std::int32_t row, std::int32_t& version) {
  EssentialFactsCache& c = g_essential_facts;
  RefreshOncePerFrame(c);
  version = -1;
  // Stands after the refresh, so a call with row -1 still brings the cache up to date.
  if (row < 0 || row >= static_cast<std::int32_t>(c.rows.size())) return nullptr;
  const EssentialFactsCache::Row& r = c.rows[static_cast<std::size_t>(row)];
  if (r.fact < 0 || r.fact >= static_cast<std::int32_t>(c.facts.size())) return nullptr;
  version = r.version;
  return &c.facts[static_cast<std::size_t>(r.fact)];
}

// Does not refresh by itself; it works with the index from the last refresh and checks it against
// the live playlist.
std::int32_t EssentialRowOfVersion(const EssentialMatrixFacts& facts, std::int32_t index) {
  if (index < 0 || index >= static_cast<std::int32_t>(facts.paths.size())) return -1;
  const std::string& path = facts.paths[static_cast<std::size_t>(index)];
  if (path.empty()) return -1;
  const std::string norm = Norm(path);
  const EssentialFactsCache& c = g_essential_facts;
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    const auto it = c.row_by_norm.find(norm);
    const std::int32_t row = it == c.row_by_norm.end() ? -1 : it->second;
    // With equal sizes a missing entry is taken as a real miss. A found row must still show the
    // same path, since a reorder keeps the size but moves rows.
    if (c.rows.size() == g_playlist.size()) {
      if (row < 0) return -1;
      // The index holds while the row still shows the path it was built from.
      if (g_playlist[static_cast<std::size_t>(row)].path == c.rows[static_cast<std::size_t>(row)].path) return row;
    }
  }
  // The playlist moved on since the last refresh: ask it directly.
  return PlaylistRowOfPath(path);
}

std::int32_t EssentialRowOfVersionPath(const std::string& path) {
  std::int32_t unused = -1;
  // Called for its refresh only; row -1 yields no facts. It must run before by_path is read.
  EssentialFactsOfRow(-1, unused);
  const EssentialFactsCache& c = g_essential_facts;
  const auto it = c.by_path.find(Norm(path));
  if (it == c.by_path.end()) return -1;
  return EssentialRowOfVersion(c.facts[static_cast<std::size_t>(it->second.first)], it->second.second);
}

// `project` is left empty here, so it can come from the stored context only.
EssentialReviewContext DerivedReviewContext(const EssentialMatrixFacts* facts, std::int32_t version,
                                            const PlaylistItem& row) {
  EssentialReviewContext d;
  if (facts && version >= 0 && version < static_cast<std::int32_t>(facts->versions.size())) {
    d.shot = facts->shot;
    d.version = facts->versions[static_cast<std::size_t>(version)];
    // Rows the naming rule did not match are filed there: its names say nothing.
    if (!(facts->sequence == "DefaultSeq" && facts->department == "Base")) {
      d.sequence = facts->sequence;
      d.department = facts->department;
    }
  } else {
    d.shot = row.display_name;
    d.version = row.version_tag;
  }
  // The tracker's shot and task replace the names from the matrix or the row; empty ones leave
  // those standing.
  const TrackingMetadata& t = row.x_tracking;
  if (!t.shot_name.empty()) d.shot = t.shot_name;
  if (!t.task.empty()) d.department = t.task;
  d.artist = t.artist;
  return d;
}

EssentialReviewContext LayReviewContext(const EssentialReviewContext& stored, const EssentialReviewContext& derived) {
  auto pick = [](const std::string& s, const std::string& d) { return s.empty() ? d : s; };
  // The values follow the declaration order of the struct's fields, so reordering those would swap
  // them silently.
  return {pick(stored.project, derived.project),     pick(stored.sequence, derived.sequence),
          pick(stored.shot, derived.shot),           pick(stored.version, derived.version),
          pick(stored.department, derived.department), pick(stored.artist, derived.artist)};
}

// Copies the row and releases the playlist lock before asking for the facts, because that refresh
// may take the matrix lock, which must not happen under the playlist lock.
EssentialReviewContext ReviewContextOf(std::int32_t row) {
  PlaylistItem item;
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    if (row < 0 || row >= static_cast<std::int32_t>(g_playlist.size())) return {};
    item = g_playlist[static_cast<std::size_t>(row)];
  }
  std::int32_t version = -1;
  const EssentialMatrixFacts* facts = EssentialFactsOfRow(row, version);
  // The row's own path: the facts' row index may lag a frame behind.
  return LayReviewContext(StoredReviewContextOf(Norm(item.path)), DerivedReviewContext(facts, version, item));
}
