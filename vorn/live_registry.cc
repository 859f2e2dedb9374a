#include "vorn/live_registry.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "vorn/json_fields.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

// Live session directories; a registry that cannot be read holds none.
std::vector<fs::path> live_sessions(const std::string& root) {
  std::vector<fs::path> sessions;
  std::error_code error;
  for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (it->is_directory(error) && fs::is_regular_file(it->path() / "ready", error))
      sessions.push_back(it->path());
  }
  return sessions;
}

}  // namespace

bool LiveRegistry::empty() const { return live_sessions(root_).empty(); }

std::optional<std::string> LiveRegistry::bound_to(const std::string& session_id) const {
  for (const fs::path& session : live_sessions(root_)) {
    // Anything but a regular file (a FIFO, say) could block the read forever.
    std::error_code error;
    if (!fs::is_regular_file(session / "info.json", error)) continue;
    std::ifstream file(session / "info.json", std::ios::binary);
    std::string json((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    try {
      auto fields = read_text_fields(json);
      if (fields["session_id"] == session_id) return session.filename().string();
    } catch (const std::runtime_error&) {
      // A session whose description is unreadable is bound to nobody.
    }
  }
  return std::nullopt;
}

}  // namespace vorn
