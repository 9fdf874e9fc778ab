/*
 * Writes each text to stdout and flushes at once, leaving nothing buffered.
 */
#include <cstdio>

#include "platform/log/StandardOutput.h"

namespace vorlane::platform {

void ProcessStandardOutput::write(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace vorlane::platform
