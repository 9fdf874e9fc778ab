#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "vorlane/config/VorlaneConfiguration.h"

namespace vorlane::testing {

// A switched-on configuration without sections holding the given slot objects (JSON).
inline VorlaneConfiguration configurationOf(const std::vector<std::string>& slots) {
  std::string joined;
  for (const auto& slot : slots) joined += (joined.empty() ? "" : ",") + slot;
  auto decoded = VorlaneConfiguration::decode(R"({"enabled":true,"slots":[)" + joined + R"(],"sdks":{}})");
  EXPECT_TRUE(decoded.ok()) << (decoded.ok() ? "" : decoded.error().description());
  return std::move(decoded).value();
}

}  // namespace vorlane::testing
