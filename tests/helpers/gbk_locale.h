#pragma once

#include <string>
#include <vector>

#include "suite/support/environment_edits.h"

// A locale that reads bytes as GBK's two-byte characters, in which a byte
// of UTF-8's (the last of "€", say) begins a character that takes the next
// printable byte with it.
namespace autopick::testing_support {

struct MadeLocale {
  std::vector<EnvEdit> edits;  // LOCPATH and LC_ALL, which put a program under it
  std::string why_not;         // why it could not be made, when it could not
};

// zh_CN.GBK, made once for this test program by localedef in a folder of
// its own, since a system seldom has it installed.
const MadeLocale& gbk_locale();

}  // namespace autopick::testing_support
