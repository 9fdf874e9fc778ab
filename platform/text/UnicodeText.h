#pragma once

#include <string>
#include <string_view>

// Unicode comparison of UTF-8 texts. Canonically equivalent texts (a precomposed "é" and
// "e" with a combining acute) compare equal.
namespace vorlane::platform::text {

bool canonicallyEqual(std::string_view a, std::string_view b);
// Whether `haystack` contains `needle` as a run of whole characters, under canonical
// equivalence. An empty needle is contained in every text.
bool containsCanonically(std::string_view haystack, std::string_view needle);
// Full Unicode lower-casing.
std::string lowercased(std::string_view text);

}  // namespace vorlane::platform::text
