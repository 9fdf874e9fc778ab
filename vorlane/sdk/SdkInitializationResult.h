#pragma once

namespace vorlane {

// What a header-bidding adapter reports once its start-up has run.
enum class SdkInitializationResult {
  disabled,    // the configuration does not switch the adapter on; nothing was set up
  failed,      // set-up was attempted and did not succeed
  successful,  // the adapter is ready
};

}  // namespace vorlane
