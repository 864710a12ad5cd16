// AnimationEventCall: hands the events of an object's keyframe clips to one script callback
// (clips name its EventCall), and lets scripts cut short an animation that is in its first
// cycle by setting the animator's "click" trigger.
#pragma once

#include <functional>
#include <string>

#include "engine/object/Component.h"

namespace engine {
class GameObject;
}

class AnimationEventCall : public engine::Component {
  GS_OBJECT(AnimationEventCall, engine::Component)

 public:
  using EventHandler = std::function<void(std::string)>;

  // The component on go, added when absent.
  static AnimationEventCall* Get(engine::GameObject* go);

  // What clip events call: eventCall(key) when it is set.
  void EventCall(const std::string& key);
  // When the first layer of the object's animator is inside its state's first cycle
  // (normalized time strictly between 0 and 1), sets the trigger "click" and says true.
  bool StopAnim();

  EventHandler eventCall;
};
