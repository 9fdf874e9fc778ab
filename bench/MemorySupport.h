#pragma once

// What the memory tools share: the kernel's figures for this process, and the bodies
// they read, ordinary and hostile.

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace vorlane::bench {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when it cannot be read.
inline long statusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  return -1;
}

// Sets the high-water mark (VmHWM) back to the resident size; false where the kernel
// does not allow it.
inline bool resetHighWaterMark() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

// Repeats `unit` between `head` and `tail` until the whole is close to `bytes`.
inline std::string filled(const std::string& head, const std::string& unit, const std::string& tail,
                          std::size_t bytes) {
  std::string text;
  text.reserve(bytes);  // one buffer, so the peak before reading is the body's own size
  text += head;
  while (text.size() + unit.size() + tail.size() <= bytes) text += unit;
  if (text.back() == ',') text.pop_back();
  text += tail;
  return text;
}

inline const std::string kSlot =
    R"({"adUnitPath":{"path":"/21775744923/ios/com.vorlane.bench/slot","adUnit":{"position":"top"}},)"
    R"("sizes":[{"height":50,"width":320},{"height":250,"width":300}],)"
    R"("sdk":{"prebid":{"storedImpressionPath":"vorlane-bench-slot-320x50"}}},)";
inline const std::string kRootHead = R"({"enabled":true,"sdks":{},"slots":[)";

struct BodyCase {
  const char* name;
  std::function<std::string(std::size_t)> body;  // a body of about the given size
  bool configuration;                            // else an auction answer
};

// Bodies that cost a reader the most for their size, and one ordinary configuration.
inline std::vector<BodyCase> hostileBodies() {
  return {
      {"configuration: slots", [](std::size_t n) { return filled(kRootHead, kSlot, "]}", n); }, true},
      {"configuration: empty arrays under a key",
       [](std::size_t n) { return filled(R"({"x":[)", "[],", "]}", n); }, true},
      {"configuration: empty objects under a key",
       [](std::size_t n) { return filled(R"({"x":[)", "{},", "]}", n); }, true},
      {"configuration: empty sizes objects",
       [](std::size_t n) {
         return filled(kRootHead + R"({"adUnitPath":{"path":"","adUnit":{"position":""}},"sdk":{},"sizes":[)",
                       "{},", "]}]}", n);
       }, true},
      {"configuration: one long string",
       [](std::size_t n) { return filled(R"({"x":")", "a", "\"}", n); }, true},
      {"configuration: many short keys",
       [](std::size_t n) { return filled(R"({)", R"("k":0,)", "}", n); }, true},
      {"configuration: nested to the limit, repeated",
       [](std::size_t n) {
         const std::string deep = std::string(200, '[') + std::string(200, ']') + ",";
         return filled(R"({"x":[)", deep, "]}", n);
       }, true},
      {"auction answer: empty arrays",
       [](std::size_t n) { return filled(R"({"seatbid":[)", "[],", "]}", n); }, false},
      {"auction answer: empty bids",
       [](std::size_t n) { return filled(R"({"seatbid":[{"bid":[)", "{},", "]}]}", n); }, false},
      {"auction answer: targeting keys",
       [](std::size_t n) {
         return filled(R"({"seatbid":[{"bid":[{"ext":{"prebid":{"targeting":{)", R"("k":"v",)",
                       "}}}}]}]}", n);
       }, false},
  };
}

}  // namespace vorlane::bench
