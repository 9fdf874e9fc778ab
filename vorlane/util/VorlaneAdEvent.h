#pragma once

namespace vorlane {

// What a listener is told. AD_OPENED belongs to the vocabulary but is never sent.
enum class VorlaneAdEvent {
  AD_LOADED,
  AD_OPENED,
  AD_CLOSED,
  AD_FAILED_TO_LOAD,
  AD_IMPRESSION,
  AD_CLICKED,
  AD_NOT_FOUND,
  DISABLED_ALL,
};

}  // namespace vorlane
