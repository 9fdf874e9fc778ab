#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vorlane::platform {

// An error as a value: where it comes from (domain), what it is (code), a sentence for
// people (localizedDescription) and details that only the full textual form shows.
struct Error {
  std::string domain;
  long code = 0;
  std::string localizedDescription;
  std::vector<std::pair<std::string, std::string>> userInfo;

  // The error printed as a whole value, e.g.
  // Error Domain=ConfigFetcher Code=1 "Empty response" UserInfo={NSLocalizedDescription=Empty response}
  std::string description() const;

  friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace vorlane::platform
