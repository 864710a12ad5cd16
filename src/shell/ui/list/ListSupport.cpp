/*
 * Shields list code from exceptions thrown in callbacks, and walks a transform's children while
 * passing over those already marked for destruction, so that a list that has just cleared itself
 * does not count its old items. A null transform acts as one without children.
 */
#include "shell/ui/list/ListSupport.h"

#include <exception>

#include "engine/runtime/Log.h"
#include "engine/ui/RectTransform.h"

namespace LuaFramework::list {

// Only exceptions derived from std::exception stop here; anything else that fn throws goes on to
// the caller.
bool Guard(const char* what, const std::function<void()>& fn) {
  try {
    fn();
    return true;
  } catch (const std::exception& e) {
    engine::Log::Error(std::string(what) + ": " + e.what());
  }
  return false;
}

std::vector<engine::GameObject*> LiveChildren(engine::Transform* t) {
  std::vector<engine::GameObject*> out;
  if (!t) return out;
  out.reserve(t->childCount());
  for (int i = 0; i < t->childCount(); ++i)
    if (engine::GameObject* g = t->GetChild(i)->gameObject(); !g->IsDestroyPending())
      out.push_back(g);
  return out;
}

int LiveChildCount(engine::Transform* t) {
  int n = 0;
  for (int i = 0; t && i < t->childCount(); ++i)
    if (!t->GetChild(i)->gameObject()->IsDestroyPending()) ++n;
  return n;
}

engine::GameObject* FirstLiveChild(engine::Transform* t) {
  for (int i = 0; t && i < t->childCount(); ++i)
    if (engine::GameObject* g = t->GetChild(i)->gameObject(); !g->IsDestroyPending()) return g;
  return nullptr;
}

engine::GameObject* LastLiveChild(engine::Transform* t) {
  // A null t starts i at -1, so the loop body is skipped and the result is null.
  for (int i = t ? t->childCount() - 1 : -1; i >= 0; --i)
    if (engine::GameObject* g = t->GetChild(i)->gameObject(); !g->IsDestroyPending()) return g;
  return nullptr;
}

engine::RectTransform* MakeHolder(const std::string& name, engine::Transform* parent) {
  engine::GameObject* go = engine::RectTransform::CreateUIObject(name, parent);
  auto* rt = static_cast<engine::RectTransform*>(go->transform());
  rt->SetLocalScale(engine::Vector3::One());
  rt->SetLocalPosition({});
  return rt;
}

}  // namespace LuaFramework::list
