#pragma once

#include <string>
#include <string_view>

namespace autopick {

// `text` as a report shows it, every byte of it readable in GoogleTest's
// console and XML reports alike: each NUL as "\0" (GoogleTest takes a
// message as a C string), each other control character that XML 1.0
// refuses as "\xHH" (GoogleTest drops them from its XML), each byte that
// is not UTF-8 as "\xHH", and U+FFFE and U+FFFF as "\uFFFE" and "\uFFFF"
// (GoogleTest writes them raw, and no XML reader takes them). Tabs and
// line ends stay. Text with none of these is handed back without a copy.
std::string as_report_text(std::string text);

// A name (a program, a path) as a message quotes it: each control
// character, tabs and line ends too, as "\xHH", so that a name that holds
// one can be told from the message's own layout.
std::string shown_name(std::string_view name);

}  // namespace autopick
