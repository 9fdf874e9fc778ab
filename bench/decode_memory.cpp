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

#include "bench/MemorySupport.h"
#include "platform/bidding/AuctionAnswer.h"
#include "vorlane/config/VorlaneConfiguration.h"

namespace {

using vorlane::VorlaneConfiguration;
using vorlane::bench::BodyCase;
using vorlane::bench::hostileBodies;
using vorlane::platform::kMaxAuctionAnswerBytes;

long peakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void run(const BodyCase& c, std::size_t bytes) {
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
  const std::vector<BodyCase> cases = hostileBodies();
  std::printf("peak resident size while reading, above the peak before it (getrusage)\n");
  for (const auto& c : cases) {
    const std::size_t limit = c.configuration ? config : kMaxAuctionAnswerBytes;
    for (const std::size_t bytes : {limit / 16, limit}) run(c, bytes);
  }
  return 0;
}
