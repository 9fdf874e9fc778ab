// Peak memory of one launch: initialize() from a fresh stored copy of N slots (default
// 20,000) in a SQLite store, until `sdks` is set, in a fresh process. Prints the peak
// resident size above the process's own baseline against the document's size, and, from
// counted allocations, the peak of the C++ heap and what the launch keeps on it (freed
// heap stays resident, so the resident size cannot tell what is kept).
//
// launch_memory [slots]
//
// The first process writes the store and runs itself again to measure, so that nothing
// the writing did counts. The measuring process launches once from a one-slot copy
// first (code, singletons and threads are then in place), takes its resident size as
// the baseline, resets the high-water mark where the kernel allows it, and launches.

#include <sys/wait.h>
#include <unistd.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "bench/LaunchSupport.h"
#include "bench/MemorySupport.h"
#include "platform/store/InMemoryKeyValueStore.h"
#include "platform/store/SqliteKeyValueStore.h"
#include "tests/support/TemporaryFolder.h"

namespace {

using namespace vorlane;

std::atomic<long> liveBytes{0};
std::atomic<long> peakBytes{0};

void* counted(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  const long now = liveBytes += static_cast<long>(malloc_usable_size(p));
  long peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void uncounted(void* p) noexcept {
  if (!p) return;
  liveBytes -= static_cast<long>(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }

namespace {

using bench::resetHighWaterMark;
using bench::statusKiB;

int measure(const std::string& storePath, long documentBytes) {
  {
    bench::LaunchServices warmUp(std::make_shared<platform::InMemoryKeyValueStore>());
    warmUp.storeFreshCopy(bench::launchDocument(1));
    if (!warmUp.launch()) return std::fprintf(stderr, "the warm-up launch did not finish\n"), 1;
  }
  bench::LaunchServices services(std::make_shared<platform::SqliteKeyValueStore>(storePath));
  const bool reset = resetHighWaterMark();
  const long baseline = statusKiB("VmRSS");
  const long highBefore = statusKiB("VmHWM");
  const long heapBaseline = liveBytes.load();
  peakBytes = heapBaseline;
  if (!services.launch()) return std::fprintf(stderr, "start-up did not finish\n"), 1;
  const long peak = statusKiB("VmHWM");
  const long heapPeak = peakBytes.load() - heapBaseline;
  const long heapKept = liveBytes.load() - heapBaseline;
  if (baseline < 0 || peak < 0) return std::fprintf(stderr, "no /proc/self/status to read\n"), 1;

  const double document = static_cast<double>(documentBytes) / 1024;
  std::printf("document: %.0f KiB; baseline: %ld KiB resident (high-water mark %ld KiB, %s)\n", document, baseline,
              highBefore, reset ? "reset" : "not resettable here, fresh process");
  std::printf("peak above baseline: %ld KiB = %.2f x the document\n", peak - baseline,
              static_cast<double>(peak - baseline) / document);
  std::printf("C++ heap: peak %ld KiB = %.2f x the document; kept after the launch %ld KiB = %.2f x\n",
              heapPeak / 1024, static_cast<double>(heapPeak) / 1024 / document, heapKept / 1024,
              static_cast<double>(heapKept) / 1024 / document);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--measure") return measure(argv[2], std::atol(argv[3]));

  const int slots = argc > 1 ? std::atoi(argv[1]) : 20000;
  testing::TemporaryFolder folder;
  const std::string storePath = folder.path("store.sqlite3");
  std::size_t documentBytes = 0;
  {
    const std::string document = bench::launchDocument(slots);
    documentBytes = document.size();
    bench::LaunchServices writer(std::make_shared<platform::SqliteKeyValueStore>(storePath));
    writer.storeFreshCopy(document);
  }
  std::printf("launch from a fresh stored copy of %d slots\n", slots);
  std::fflush(stdout);

  const pid_t child = fork();
  if (child == 0) {
    const std::string bytes = std::to_string(documentBytes);
    execl("/proc/self/exe", argv[0], "--measure", storePath.c_str(), bytes.c_str(), static_cast<char*>(nullptr));
    std::perror("exec");
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return std::perror("fork"), 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
