#pragma once

#include <string>
#include <typeinfo>

namespace vorlane {

// A type's own name without namespaces ("PrebidSdk"), as the platform names a class in
// log lines. Template arguments keep theirs.
std::string unqualifiedTypeName(const std::type_info& type);

}  // namespace vorlane
