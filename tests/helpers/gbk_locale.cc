#include "tests/helpers/gbk_locale.h"

#include "tests/helpers/scratch.h"

namespace autopick::testing_support {

// Makes zh_CN.GBK with localedef on the first call only, and hands every caller the same result:
// either the edits or the reason it failed.
const MadeLocale& gbk_locale() {
  static const ScratchDir folder;
  static const MadeLocale locale = [] {
    const std::string name = "zh_CN.GBK";
    ProgramRun made =
        run_program("/bin/sh", {"-c", "exec localedef -i zh_CN -f GBK \"$0\"", folder / name});
    if (!made.status.success() || !entry_exists(join_path(folder / name, "LC_CTYPE")))
      return MadeLocale{{}, "localedef could not make " + name + ": " + made.err};
    return MadeLocale{{{"LOCPATH", folder.path()}, {"LC_ALL", name}}, {}};
  }();
  return locale;
}

}  // namespace autopick::testing_support
