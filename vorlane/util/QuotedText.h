#pragma once

#include <string>
#include <string_view>

namespace vorlane {

// Appends `text` as the platform's default textual form quotes a text (Swift's
// debugDescription): in double quotes, with \" \' \\ \0 \n \r \t, the other ASCII
// control characters as \u{1B} (two hex digits), everything else as it is. Bytes that
// are not UTF-8 appear as U+FFFD, as a platform string made from them would hold.
void appendQuoted(std::string& out, std::string_view text);

}  // namespace vorlane
