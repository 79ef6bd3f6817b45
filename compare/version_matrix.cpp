#include "compare/version_matrix.h"

#include "app/core/launch_args.h"

std::mutex g_matrix_mut;
VersionMatrix g_matrix;
std::atomic<uint64_t> g_matrix_generation{0};

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string ExtractVersion(const std::string& stem) {
  for (size_t i = 0; i + 1 < stem.size(); ++i) {
    if ((stem[i] != 'v' && stem[i] != 'V') || !IsDigit(stem[i + 1])) continue;
    if (i != 0 && stem[i - 1] != '-' && stem[i - 1] != '.' && stem[i - 1] != '_') continue;
    size_t j = i + 1;
    while (j < stem.size() && IsDigit(stem[j])) ++j;
    return stem.substr(i, j - i);
  }
  return std::string();
}

bool VersionMatrix::Holds(const std::string& path) const {
  for (const auto& [shot, versions] : shots)
    for (const auto& v : versions)
      if (v == path) return true;
  return false;
}

void IngestMediaPathToMatrix(const std::string& path) {
  if (path.empty()) return;
  const std::string stem = LaunchPathStem(path, true);
  const std::string version = ExtractVersion(stem);
  std::string shot = stem;
  if (!version.empty()) {
    shot = stem.substr(0, stem.find(version));
    while (!shot.empty() && (shot.back() == '_' || shot.back() == '-' || shot.back() == '.')) shot.pop_back();
    if (shot.empty()) shot = stem;
  }
  std::lock_guard<std::mutex> lk(g_matrix_mut);
  if (g_matrix.Holds(path)) return;
  g_matrix.shots[shot].push_back(path);
  g_matrix_generation.fetch_add(1);
}
