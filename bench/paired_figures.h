// Figures measured in pairs taken run by run (ours, then the peer, the order
// alternating), so a drift in the machine's speed hits both sides of a pair.
// Every figure prints as one line:
//   "<figure>: ours X, peer Y, ratio R (median of N pairs, spread a–b), load L, goal >= G: met|missed"
// where X and Y are the medians of each side, R the median of the pair ratios
// ours / peer, the spread their smallest and largest and L the machine's
// 1-minute load average when the line is printed; run-bench.sh collects the
// goal lines into its summary.
#pragma once

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace benchpairs {

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

struct Pairs {
  std::vector<double> ours;  // higher is better (a throughput)
  std::vector<double> peer;
  void Add(double o, double p) {
    ours.push_back(o);
    peer.push_back(p);
  }
  std::vector<double> Ratios() const {
    std::vector<double> r;
    for (std::size_t i = 0; i < ours.size() && i < peer.size(); ++i)
      if (peer[i] > 0) r.push_back(ours[i] / peer[i]);
    return r;
  }
};

inline double LoadAverage() {
  double load = 0.0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0.0;
    std::fclose(f);
  }
  return load;
}

// Prints the figure line; true when there is a goal and it is met.
inline bool PrintFigure(const std::string& figure, const std::string& unit, const Pairs& p,
                        std::optional<double> goal, const std::string& peer_name = "") {
  const std::vector<double> r = p.Ratios();
  if (r.empty()) {
    std::printf("%s: no pair measured (ours or %s failed), load %.1f", figure.c_str(),
                peer_name.empty() ? "the peer" : peer_name.c_str(), LoadAverage());
    if (goal) std::printf(", goal >= %.2f: missed", *goal);
    std::printf("\n");
    std::fflush(stdout);
    return false;
  }
  const double ratio = Median(r);
  const auto [lo, hi] = std::minmax_element(r.begin(), r.end());
  std::string line = figure + ": ours " + [&] {
    char b[64];
    std::snprintf(b, sizeof b, "%.2f", Median(p.ours));
    return std::string(b);
  }() + " " + unit + ", peer";
  if (!peer_name.empty()) line += " (" + peer_name + ")";
  char rest[256];
  std::snprintf(rest, sizeof rest, " %.2f %s, ratio %.2f (median of %zu pairs, spread %.2f\u2013%.2f), load %.1f",
                Median(p.peer), unit.c_str(), ratio, r.size(), *lo, *hi, LoadAverage());
  line += rest;
  bool met = false;
  if (goal) {
    met = ratio >= *goal;
    char g[64];
    std::snprintf(g, sizeof g, ", goal >= %.2f: %s", *goal, met ? "met" : "missed");
    line += g;
  }
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  return met;
}


}  // namespace benchpairs
