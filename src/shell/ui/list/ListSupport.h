// What the list components share: script callbacks that cannot unwind a list, and the
// content's children less those already on their way out.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"

namespace engine {
class RectTransform;
}  // namespace engine

namespace LuaFramework::list {

// Calls fn; an exception from it (a bad result of a script callback: its own errors are
// logged with their traceback where they happen) is logged under what, and the list goes
// on. False when it threw.
bool Guard(const char* what, const std::function<void()>& fn);

// The children of t that are not waiting to be destroyed, in order.
std::vector<engine::GameObject*> LiveChildren(engine::Transform* t);
int LiveChildCount(engine::Transform* t);
engine::GameObject* FirstLiveChild(engine::Transform* t);
engine::GameObject* LastLiveChild(engine::Transform* t);

// A rectangle object named name under parent (scale 1, at the parent's origin).
engine::RectTransform* MakeHolder(const std::string& name, engine::Transform* parent);

}  // namespace LuaFramework::list
