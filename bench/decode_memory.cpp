// Peak memory of reading hostile and ordinary bodies: each case runs in a child process,
// which makes its body, notes its peak resident size, reads the body, and reports how
// far the peak rose, as bytes and as a multiple of the body's size. Not a timing.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/bidding/AuctionAnswer.h"
#include "vorlane/config/VorlaneConfiguration.h"

namespace {

using vorlane::VorlaneConfiguration;
using vorlane::platform::kMaxAuctionAnswerBytes;

long peakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Repeats `unit` between `head` and `tail` until the whole is close to `bytes`.
std::string filled(const std::string& head, const std::string& unit, const std::string& tail,
                   std::size_t bytes) {
  std::string text;
  text.reserve(bytes);  // one buffer, so the peak before reading is the body's own size
  text += head;
  while (text.size() + unit.size() + tail.size() <= bytes) text += unit;
  if (text.back() == ',') text.pop_back();
  text += tail;
  return text;
}

const std::string kSlot =
    R"({"adUnitPath":{"path":"/21775744923/ios/com.vorlane.bench/slot","adUnit":{"position":"top"}},)"
    R"("sizes":[{"height":50,"width":320},{"height":250,"width":300}],)"
    R"("sdk":{"prebid":{"storedImpressionPath":"vorlane-bench-slot-320x50"}}},)";
const std::string kRootHead = R"({"enabled":true,"sdks":{},"slots":[)";

struct Case {
  const char* name;
  std::function<std::string(std::size_t)> body;
  bool configuration;  // else an auction answer
};

void run(const Case& c, std::size_t bytes) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    const std::string body = c.body(bytes);
    const long before = peakKiB();
    bool accepted;
    if (c.configuration) {
      accepted = VorlaneConfiguration::decode(body).ok();
    } else {
      accepted = vorlane::platform::readAuctionAnswer(200, body).code !=
                 vorlane::platform::BidResultCode::invalidResponse;
    }
    const long rise = peakKiB() - before;
    std::printf("%-44s %9.2f MiB  %-8s peak +%8.1f MiB  = %5.2f x body\n", c.name,
                static_cast<double>(body.size()) / (1 << 20), accepted ? "read" : "refused",
                static_cast<double>(rise) / 1024,
                static_cast<double>(rise) * 1024 / static_cast<double>(body.size()));
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

}  // namespace

int main() {
  const std::size_t config = VorlaneConfiguration::kMaxDocumentBytes;
  const std::vector<Case> cases = {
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
  std::printf("peak resident size while reading, above the peak before it (getrusage)\n");
  for (const auto& c : cases) {
    const std::size_t limit = c.configuration ? config : kMaxAuctionAnswerBytes;
    for (const std::size_t bytes : {limit / 16, limit}) run(c, bytes);
  }
  return 0;
}
