#pragma once

#include <string>

#include "platform/Error.h"

namespace vorlane::platform {

// Errors that the ad-server client reports to delegates and load completions.
inline constexpr const char* kAdServerErrorDomain = "com.vorlane.adserver";

enum class AdServerErrorCode : long {
  InvalidRequest = 0,     // no ad unit id, an unusable ad size
  NoFill = 1,             // the server had no ad for the request
  NetworkError = 2,
  ServerError = 3,
  InternalError = 4,
  AdAlreadyUsed = 5,      // a full-screen ad presented a second time
};

inline Error adServerError(AdServerErrorCode code, std::string localizedDescription) {
  return Error{kAdServerErrorDomain, static_cast<long>(code), std::move(localizedDescription), {}};
}

}  // namespace vorlane::platform
