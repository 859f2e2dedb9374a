/*
 * Decodes both of a hook's streams lossily. Running out of memory fails the case at the caller's
 * line instead of throwing on.
 */
#include "suite/support/hook_text.h"

#include <new>
#include <string>

#include "suite/support/case_failure.h"
#include "suite/text/lossy_utf8.h"

namespace autopick {

HookText decode(HookOutput output, SourceLocation where) {
  try {
    return {output.status, decode_utf8_lossy(std::move(output.stdout_bytes)),
            decode_utf8_lossy(std::move(output.stderr_bytes))};
  } catch (const std::bad_alloc&) {
    fail(std::string(kRunContext) + ": out of memory decoding the hook's output", where);
  }
}

}  // namespace autopick
