// What scripts hold of a tween or a chain: a small object naming it. Calls through it after
// the tween has ended do nothing.
#pragma once

#include <memory>

#include "engine/tween/Tweens.h"

namespace engine::tween {

class TweenRef : public std::enable_shared_from_this<TweenRef> {
 public:
  TweenRef() = default;
  explicit TweenRef(TweenId id) : id_(id) {}
  virtual ~TweenRef() = default;
  TweenId id() const { return id_; }
  // An empty id gives nil to scripts.
  static std::shared_ptr<TweenRef> Of(TweenId id);

 protected:
  TweenId id_;
};

class TweenChain : public TweenRef {
 public:
  TweenChain();  // a new chain, started at once
};

}  // namespace engine::tween
