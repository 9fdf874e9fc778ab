#pragma once

// Side-by-side timing for benchmarks on a shared, noisy machine: samples of a case and of
// its reference are taken in turn, and medians (not means) are compared.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace vorlane::bench {

using Clock = std::chrono::steady_clock;

// The median of loose samples: the middle one, or the mean of the middle two.
inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

class Samples {
 public:
  explicit Samples(std::string name) : name_(std::move(name)) {}

  // Times one run of `body`.
  void time(const std::function<void()>& body) {
    const auto start = Clock::now();
    body();
    add(Clock::now() - start);
  }
  void add(Clock::duration d) { micros_.push_back(std::chrono::duration<double, std::micro>(d).count()); }

  const std::string& name() const { return name_; }
  double median() const { return quantile(0.5); }
  double quantile(double q) const {
    if (micros_.empty()) return 0;
    std::vector<double> sorted = micros_;
    std::sort(sorted.begin(), sorted.end());
    return sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5)];
  }

  void print() const {
    std::printf("%-44s median %10.1f us   p10 %10.1f   p90 %10.1f   (%zu samples)\n", name_.c_str(), median(),
                quantile(0.1), quantile(0.9), micros_.size());
  }

 private:
  std::string name_;
  std::vector<double> micros_;
};

// Runs `a` and `b` in turn, `rounds` times each, after `warm` unrecorded rounds.
inline void alternate(int rounds, int warm, Samples& a, const std::function<void()>& runA, Samples& b,
                      const std::function<void()>& runB) {
  for (int i = 0; i < warm; ++i) {
    runA();
    runB();
  }
  for (int i = 0; i < rounds; ++i) {
    a.time(runA);
    b.time(runB);
  }
}

// "<case> / <reference> = <ratio> (target <= <target>)"
inline void printRatio(const Samples& of, const Samples& to, double target = 0) {
  const double ratio = to.median() > 0 ? of.median() / to.median() : 0;
  std::printf("ratio  %s / %s = %.3f", of.name().c_str(), to.name().c_str(), ratio);
  if (target > 0) std::printf("   (target <= %.2f: %s)", target, ratio <= target ? "met" : "MISSED");
  std::printf("\n");
}

}  // namespace vorlane::bench
