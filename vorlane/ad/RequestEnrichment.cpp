#include "vorlane/ad/RequestEnrichment.h"

namespace vorlane {

void mergeBidTargeting(platform::AdRequest& request, const std::vector<SdkResult>& results) {
  std::optional<platform::CustomTargeting> targeting;
  for (const auto& result : results) {
    for (const auto& [key, texts] : result.customKeyValues()) {
      if (!targeting) targeting = request.customTargeting().value_or(platform::CustomTargeting{});
      (*targeting)[key] = texts;  // always a list, also of one text or none
    }
  }
  if (targeting) request.setCustomTargeting(std::move(targeting));
}

}  // namespace vorlane
