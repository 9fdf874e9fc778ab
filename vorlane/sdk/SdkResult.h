#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vorlane {

// What a bid request answers: targeting keys with the texts to put under each into the
// ad request. An empty map means no bid. An immutable value, safe to share.
class SdkResult {
 public:
  // Ordered by key, so the same targeting always reads the same in a log line.
  using CustomKeyValues = std::map<std::string, std::vector<std::string>>;

  SdkResult() = default;
  explicit SdkResult(CustomKeyValues customKeyValues) : customKeyValues_(std::move(customKeyValues)) {}

  const CustomKeyValues& customKeyValues() const { return customKeyValues_; }

 private:
  CustomKeyValues customKeyValues_;
};

// The map written as Swift prints a dictionary of string lists:
// ["hb_bidder": ["rubicon"], "hb_pb": ["1.20"]], and "[:]" when empty. Texts are quoted as
// platform::appendQuoted (platform/text/QuotedText.h) quotes them.
std::string describe(const SdkResult::CustomKeyValues& customKeyValues);

}  // namespace vorlane
