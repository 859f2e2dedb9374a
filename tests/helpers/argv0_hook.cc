// A fake hook, compiled, that hands its run to the shell script that
// HOOK_SCRIPT names, in its own process, with its argv[0] in HOOK_ARGV0:
// a script sees only the path it was started by, and a script named with a
// leading '-' would be read by its shell as an option.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  const char* script = std::getenv("HOOK_SCRIPT");
  if (script == nullptr || argc < 1 || ::setenv("HOOK_ARGV0", argv[0], 1) != 0) {
    std::fprintf(stderr, "argv0 hook: HOOK_SCRIPT is unset, or HOOK_ARGV0 cannot be set\n");
    return 125;
  }
  std::vector<char*> args{const_cast<char*>("sh"), const_cast<char*>(script)};
  args.insert(args.end(), argv + 1, argv + argc);
  args.push_back(nullptr);
  ::execv("/bin/sh", args.data());
  std::perror("argv0 hook: exec /bin/sh");
  return 125;
}
