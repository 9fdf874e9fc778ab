/*
 * Builds the textual form of an Error: the description appears twice, then each userInfo pair is
 * appended in its stored order.
 */
#include "platform/Error.h"

namespace vorlane::platform {

std::string Error::description() const {
  std::string out = "Error Domain=" + domain + " Code=" + std::to_string(code) + " \"" +
                    localizedDescription + "\" UserInfo={NSLocalizedDescription=" +
                    localizedDescription;
  for (const auto& [key, value] : userInfo) out += ", " + key + "=" + value;
  out += "}";
  return out;
}

}  // namespace vorlane::platform
