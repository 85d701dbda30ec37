// Environment variables set or removed for one test, and put back as they were afterwards.
#pragma once

#include <stdlib.h>

#include <map>
#include <optional>
#include <string>

namespace testing_support {

// Changes are made to the process-wide environment at once and undone by the destructor, so a
// program started while the object lives can inherit them.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      // An empty optional marks a variable that did not exist, which must be removed again, not
      // set to "".
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  ScopedEnvironment& Set(const std::string& name, const std::string& value) {
    Save(name);
    setenv(name.c_str(), value.c_str(), 1);
    return *this;
  }
  ScopedEnvironment& Unset(const std::string& name) {
    Save(name);
    unsetenv(name.c_str());
    return *this;
  }

 private:
  void Save(const std::string& name) {
    // Only the first change records a value. After Set("A", "1") and Set("A", "2"), the destructor
    // must restore what preceded both.
    if (saved_.count(name) != 0) return;
    const char* value = getenv(name.c_str());
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }

  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace testing_support
