#pragma once

#include <map>
#include <string>

namespace vorlane::platform {

// How one adapter of the ad-server client (its own, or a mediated network's) started.
struct AdapterStatus {
  enum class State { NotReady, Ready };
  State state = State::NotReady;
  std::string description;
  double latency = 0;  // seconds
};

// What MobileAds::start() reports: each adapter's status by adapter name.
struct InitializationStatus {
  std::map<std::string, AdapterStatus> adapterStatusesByClassName;
};

}  // namespace vorlane::platform
