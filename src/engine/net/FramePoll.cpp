#include "engine/net/FramePoll.h"

#include "engine/runtime/FrameLoop.h"

namespace engine::net::detail {

void FramePoll::Install() {
  if (!token_.expired()) return;
  auto token = std::make_shared<int>(0);
  token_ = token;
  // The system owns the token: when the loop drops its systems the token expires with it.
  FrameLoop::AddSystem(phase_, name_, [token, poll = poll_] { poll(); });
}

}  // namespace engine::net::detail
