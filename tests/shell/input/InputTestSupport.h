// Pointer-listener tests: C++ callbacks that note what they were told, as script functions
// would be.
#pragma once

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/object/GameObject.h"
#include "engine/reflect/Convert.h"

namespace itest {

template <class... A>
engine::reflect::CallablePtr Callback(std::type_identity_t<std::function<void(A...)>> f) {
  return *engine::reflect::Convert<std::function<void(A...)>>::To(std::move(f))
              .template As<engine::reflect::CallablePtr>();
}

// A callback of (scene object) that appends "<what>:<object name>" to log.
inline engine::reflect::CallablePtr Noting(std::vector<std::string>& log, std::string what) {
  return Callback<engine::GameObject*>([&log, what](engine::GameObject* go) {
    log.push_back(what + ":" + (go ? go->GetName() : "nil"));
  });
}

}  // namespace itest
