/*
 * Builds the two things a Windows child launch needs besides its command line: an attribute list
 * that limits what the child inherits to the given handles, and a sorted environment block.
 * InheritedHandles owns both the handle vector and the bytes the list lives in, so the list stays
 * usable for as long as the object lives.
 */
#include "suite/platform/windows_process.h"

#include <algorithm>

#include "suite/platform/environment.h"
#include "suite/platform/windows_error.h"
#include "suite/platform/windows_text.h"

namespace autopick {

InheritedHandles::InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
  // The first InitializeProcThreadAttributeList call is given no list and only fills size with the
  // bytes one attribute needs, so its failure return is expected and ignored.
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  storage_.resize(size);
  list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
  if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size))
    throw windows_error("InitializeProcThreadAttributeList");
  // If the update fails, the initialised list is deleted before throwing, because a constructor
  // that throws never runs its destructor.
  if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
    ::DeleteProcThreadAttributeList(list_);
    throw windows_error("UpdateProcThreadAttribute");
  }
}

InheritedHandles::~InheritedHandles() { ::DeleteProcThreadAttributeList(list_); }

std::wstring environment_block(const std::vector<std::string>& env) {
  struct Entry {
    std::wstring name;
    std::wstring text;
  };
  std::vector<Entry> entries;
  for (const std::string& entry : env)
    entries.push_back({wide(env_entry_name(entry)), wide(entry)});
  // stable_sort keeps names that are equal apart from case in their given order, so Path listed
  // before PATH stays before it.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return ::CompareStringOrdinal(a.name.data(), static_cast<int>(a.name.size()), b.name.data(),
                                  static_cast<int>(b.name.size()), TRUE) == CSTR_LESS_THAN;
  });
  std::wstring block;
  for (const Entry& entry : entries) block.append(entry.text).push_back(L'\0');
  // An empty environment still gets two NULs: one ends an empty first entry and the other ends the
  // block.
  if (entries.empty()) block.push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

}  // namespace autopick
