// The registry of managed state: one value per type for the life of the process.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace tavro::shell {

class StateRegistry {
 public:
  // Registers `value` as the state of its type; false when that type already has one
  // (the first registration stays).
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    return states_.emplace(std::type_index(typeid(T)), std::static_pointer_cast<void>(std::move(value))).second;
  }

  template <class T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    auto it = states_.find(std::type_index(typeid(T)));
    return it == states_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace tavro::shell
