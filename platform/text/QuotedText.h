#pragma once

#include <string>
#include <string_view>

namespace vorlane::platform {

// Appends `text` as the platform's default textual form quotes a text (Swift's
// debugDescription). The rule: in double quotes, with \0 \t \n \r \" \' \\; every other
// control character (U+0001-U+001F, U+007F, U+0080-U+009F) as \u{XX}, two uppercase hex
// digits; all else as it is; each byte that is not part of well-formed UTF-8 as U+FFFD.
void appendQuoted(std::string& out, std::string_view text);

// The same, as a new text.
std::string quotedText(std::string_view text);

// `text` as it is but for control characters and bytes that are not UTF-8, written as
// quotedText() writes them, without quotes around it: a value from outside inserted into
// a log line keeps that line one line.
std::string escapedControls(std::string_view text);

}  // namespace vorlane::platform
