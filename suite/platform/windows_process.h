#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Windows: what the *_win32.cc files that start children share.
namespace autopick {

// The list of handles a child may inherit; no other handle of the process
// reaches it, whatever else is inheritable at the time.
class InheritedHandles {
 public:
  explicit InheritedHandles(std::vector<HANDLE> handles);
  ~InheritedHandles();
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;

  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<unsigned char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// A child's environment in the form CreateProcessW takes: each entry
// followed by a NUL, sorted by name as Windows compares names (without
// regard to case), and a final NUL. Entries whose names begin with "="
// (the working directory of each drive) are kept like any other.
std::wstring environment_block(const std::vector<std::string>& env);

}  // namespace autopick
