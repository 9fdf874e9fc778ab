#pragma once

#include <string_view>

namespace vorlane::platform {

// The process's standard output. Writes the text exactly as given, at once.
class StandardOutput {
 public:
  virtual ~StandardOutput() = default;
  virtual void write(std::string_view text) = 0;
};

class ProcessStandardOutput : public StandardOutput {
 public:
  void write(std::string_view text) override;
};

}  // namespace vorlane::platform
