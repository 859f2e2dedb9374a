#include "suite/support/hook_text.h"

#include "suite/text/lossy_utf8.h"

namespace autopick {

HookText decode(HookOutput output) {
  return {output.status, decode_utf8_lossy(std::move(output.stdout_bytes)),
          decode_utf8_lossy(std::move(output.stderr_bytes))};
}

}  // namespace autopick
