/*
 * Keeps a child's variables in a map ordered by name, so setting a name again replaces its value
 * and entries come out sorted.
 */
#include "platform/process.h"

namespace tavro::platform {

void Environment::set(std::string name, std::string value) {
  variables_.insert_or_assign(std::move(name), std::move(value));
}

void Environment::remove(std::string_view name) {
  if (const auto it = variables_.find(name); it != variables_.end()) variables_.erase(it);
}

// The returned view points into the map's own string, so it must not outlive that variable's
// value.
std::optional<std::string_view> Environment::get(std::string_view name) const {
  const auto it = variables_.find(name);
  if (it == variables_.end()) return std::nullopt;
  return std::string_view(it->second);
}

std::vector<std::string> Environment::entries() const {
  std::vector<std::string> entries;
  entries.reserve(variables_.size());
  for (const auto& [name, value] : variables_) entries.push_back(name + "=" + value);
  return entries;
}

}  // namespace tavro::platform
