#pragma once

#include <string_view>

#include "platform/Result.h"

namespace vorlane::coding {

// Reads `text`, one JSON value, as a T under the coding rule; defined for every record
// of the configuration and for std::shared_ptr<VorlaneAdSize>.
template <class T>
platform::Result<T> readText(std::string_view text);

}  // namespace vorlane::coding
