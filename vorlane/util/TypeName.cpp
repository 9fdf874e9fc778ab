/*
 * Turns a type_info into the type's bare name, demangling it through the C++ ABI and cutting off
 * the namespace prefix.
 */
#include "vorlane/util/TypeName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace vorlane {

std::string unqualifiedTypeName(const std::type_info& type) {
  const char* mangled = type.name();
  int status = 0;
  // Freed with std::free because __cxa_demangle allocates its result with malloc; when demangling
  // fails, the raw mangled name is used instead.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                   std::free);
  const std::string_view name = status == 0 && demangled ? demangled.get() : mangled;
  // The last "::" outside template arguments starts the name.
  std::size_t start = 0;
  int templateDepth = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '<') ++templateDepth;
    if (name[i] == '>') --templateDepth;
    // vorlane::Box<vorlane::Size> gives Box<vorlane::Size>, because the inner :: sits at template
    // depth 1 and does not move the start.
    if (templateDepth == 0 && name.substr(i, 2) == "::") start = i + 2;
  }
  return std::string(name.substr(start));
}

}  // namespace vorlane
