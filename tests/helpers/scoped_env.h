#pragma once

#include <optional>
#include <string>

#include "suite/platform/environment.h"

namespace autopick::testing_support {

// Sets (or, with no value, removes) one variable of the test process and
// puts back what was there when destroyed.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value)
      : name_(std::move(name)), saved_(get_env(name_)) {
    apply(value);
  }
  ~ScopedEnv() { apply(saved_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void apply(const std::optional<std::string>& value) {
    if (value)
      set_env(name_, *value);
    else
      unset_env(name_);
  }

  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace autopick::testing_support
