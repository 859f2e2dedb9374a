// The parent's own vorn: the session-start hook as its contract asks, or
// broken in the one way that BREAKS names (the test rewrites the line).
#define BREAKS "nothing"

#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  const std::string breaks = BREAKS;
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "--version") {
    std::cout << "vorn_app 1.0\n";
    return 0;
  }
  if (command != "plugin-session-start") return 2;
  const std::string payload((std::istreambuf_iterator<char>(std::cin)),
                            std::istreambuf_iterator<char>());
  const bool startup = payload.find("\"source\":\"startup\"") != std::string::npos;
  const bool wrapper = payload.find("\"agent_type\":\"kethra\"") != std::string::npos;
  const char* handoff = std::getenv("VORN_HANDOFF_CHILD");
  const bool child = handoff != nullptr && std::string(handoff) == "1";
  bool pick = startup && !wrapper && !child;
  if (breaks == "clean") pick = false;
  if (breaks == "kethra" && wrapper) pick = true;
  if (breaks == "handoff" && child) pick = true;
  if (breaks == "clear" && !startup) pick = true;
  if (pick)
    std::cout << "{\"hookSpecificOutput\":{\"hookEventName\":\"SessionStart\","
                 "\"additionalContext\":\"<zem-live-auto-pick>\"}}\n";
  return 0;
}
