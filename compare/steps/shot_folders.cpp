/*
 * Works out a media file's shot, department and version from its folder names, and lists a shot's
 * departments and versions from disk. The shot_folder found by StepsFactsOfPathByFolders has the
 * form StepsShotFromFolders expects, and both accept a version folder by the same test,
 * ShotSteps::VersionNumber. Directory errors are taken as error codes and shorten the listing.
 */
#include "compare/steps/shot_folders.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Components of a path split at "/" and "\", empty ones dropped.
std::vector<std::string> Parts(const std::string& path) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

}  // namespace

StepsPathFacts StepsFactsOfPathByFolders(const std::string& path) {
  StepsPathFacts f;
  const std::vector<std::string> p = Parts(path);
  // file, version, department, shot at least
  if (p.size() < 4) return f;
  const std::size_t n = p.size();
  // Counted from the end: in "/p/sq1/sh010/comp/v003/a.exr" the version is v003, the department
  // comp, the shot sh010 and the sequence sq1.
  if (ShotSteps::VersionNumber(p[n - 2]) < 0) return f;
  f.version = p[n - 2];
  f.department = p[n - 3];
  f.shot = p[n - 4];
  // With exactly four components there is no sequence, and it stays empty.
  if (n >= 5) f.sequence = p[n - 5];
  // The shot folder as the path writes it, up to the shot's component.
  std::size_t cut = path.size();
  // Each pass drops one component: file, version, department. Cutting the original string keeps
  // its root and separators, so the example leaves "/p/sq1/sh010".
  for (int k = 0; k < 3; ++k) {
    while (cut > 0 && (path[cut - 1] == '/' || path[cut - 1] == '\\')) --cut;
    while (cut > 0 && path[cut - 1] != '/' && path[cut - 1] != '\\') --cut;
  }
  while (cut > 1 && (path[cut - 1] == '/' || path[cut - 1] == '\\')) --cut;
  f.shot_folder = path.substr(0, cut);
  return f;
}

ShotSteps::MatrixShot StepsShotFromFolders(const std::string& shot_folder) {
  ShotSteps::MatrixShot shot;
  std::error_code ec;
  if (shot_folder.empty() || !fs::is_directory(shot_folder, ec)) return shot;
  for (fs::directory_iterator d(shot_folder, ec), end; !ec && d != end; d.increment(ec)) {
    if (!d->is_directory(ec)) continue;
    std::vector<std::pair<std::int32_t, ShotSteps::MatrixVersion>> found;
    std::error_code vec;
    for (fs::directory_iterator v(d->path(), vec), vend; !vec && v != vend; v.increment(vec)) {
      const std::string name = v->path().filename().string();
      const std::int32_t number = ShotSteps::VersionNumber(name);
      if (number < 0 || !v->is_directory(vec)) continue;
      std::vector<std::string> files;
      std::error_code fec;
      for (fs::directory_iterator f(v->path(), fec), fend; !fec && f != fend; f.increment(fec))
        if (f->is_regular_file(fec) && f->path().filename().string()[0] != '.') files.push_back(f->path().string());
      // A version folder holding nothing but dot files or sub-folders is not listed.
      if (files.empty()) continue;
      // Directory iteration has no set order, so the files are sorted before the first is taken.
      std::sort(files.begin(), files.end());
      found.push_back({number, ShotSteps::MatrixVersion{name, files.front(), true}});
    }
    if (found.empty()) continue;
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    ShotSteps::MatrixDepartment dept;
    for (auto& [n, v] : found) dept.versions.push_back(std::move(v));
    // After the ascending sort the last index is the highest version.
    dept.active = static_cast<std::int32_t>(dept.versions.size()) - 1;
    shot.departments[d->path().filename().string()] = std::move(dept);
  }
  return shot;
}
