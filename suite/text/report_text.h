#pragma once

#include <string>

namespace autopick {

// `text` as a report shows it, every byte of it readable in GoogleTest's
// console and XML reports alike: each NUL as "\0" (GoogleTest takes a
// message as a C string), each other control character that XML 1.0
// refuses as "\xHH" (GoogleTest drops them from its XML), each byte that
// is not UTF-8 as "\xHH", and U+FFFE and U+FFFF as "\uFFFE" and "\uFFFF"
// (GoogleTest writes them raw, and no XML reader takes them). Tabs and
// line ends stay. Text with none of these is handed back without a copy.
std::string as_report_text(std::string text);

}  // namespace autopick
