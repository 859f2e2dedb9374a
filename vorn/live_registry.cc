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

// Paths are built from UTF-8 and read back as UTF-8, so that on Windows
// they carry the wide names the text stands for rather than the ANSI
// code page's rendering of them.
fs::path from_utf8(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string to_utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Live session directories; a registry that cannot be read holds none.
std::vector<fs::path> live_sessions(const std::string& root) {
  std::vector<fs::path> sessions;
  std::error_code error;
  for (fs::directory_iterator it(from_utf8(root), error), end; !error && it != end;
       it.increment(error)) {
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
      if (fields["session_id"] == session_id) return to_utf8(session.filename());
    } catch (const std::runtime_error&) {
      // A session whose description is unreadable is bound to nobody.
    }
  }
  return std::nullopt;
}

}  // namespace vorn
