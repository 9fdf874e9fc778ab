#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vorlane::platform {

// A custom-targeting value: one text, or a list of texts (kept as a list even with one
// text or none).
using CustomTargetingValue = std::variant<std::string, std::vector<std::string>>;
using CustomTargeting = std::map<std::string, CustomTargetingValue>;

// An ad request of the ad-server client. A banner view loads any ad request. Owned through
// std::shared_ptr and passed by reference; not copyable. Safe to use from any thread.
class AdRequest {
 public:
  static std::shared_ptr<AdRequest> create() { return std::make_shared<AdRequest>(); }

  AdRequest() = default;
  virtual ~AdRequest() = default;
  AdRequest(const AdRequest&) = delete;
  AdRequest& operator=(const AdRequest&) = delete;

  // A new request has none. The request keeps its own copy: changing the caller's map
  // afterwards, or the returned one, does not change the request.
  std::optional<CustomTargeting> customTargeting() const {
    std::lock_guard lock(mutex_);
    return customTargeting_;
  }
  // Replaces the map (none removes it).
  void setCustomTargeting(std::optional<CustomTargeting> targeting) {
    std::lock_guard lock(mutex_);
    customTargeting_ = std::move(targeting);
  }

 private:
  mutable std::mutex mutex_;
  std::optional<CustomTargeting> customTargeting_;
};

// The Google Ad Manager ad request, the kind the interstitial loader takes.
class AdManagerRequest : public AdRequest {
 public:
  static std::shared_ptr<AdManagerRequest> create() { return std::make_shared<AdManagerRequest>(); }
};

}  // namespace vorlane::platform
