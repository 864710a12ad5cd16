/*
 * Delivers a named call to an object's components, trying registered methods first and the
 * installed receiver hook second. SendMessageTo only finds the object by name and passes it on to
 * SendMessage.
 */
#include "engine/object/Messages.h"

#include <span>
#include <vector>

#include "engine/object/Component.h"
#include "engine/object/GameObject.h"
#include "engine/object/Handle.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/reflect/Value.h"
#include "engine/runtime/Log.h"

namespace engine {
namespace {
MessageReceiver& Receiver() {
  static MessageReceiver r = nullptr;
  return r;
}
}  // namespace

void SetMessageReceiver(MessageReceiver receiver) { Receiver() = receiver; }

int SendMessage(GameObject* obj, const std::string& method, const std::string& arg) {
  if (!obj) return 0;
  // Receivers may add or destroy components: walk a snapshot of handles.
  std::vector<Handle<Component>> comps;
  for (const auto& c : obj->components()) comps.emplace_back(c.get());
  Handle<GameObject> target(obj);
  int called = 0;
  for (const Handle<Component>& h : comps) {
    Component* c = h.Get();
    // Once obj itself is destroyed, target reads as null and the remaining components are skipped.
    if (!c || !target) continue;
    bool took = false;
    try {
      for (const reflect::MethodInfo* m : c->GetType().FindMethods(method)) {
        if (m->isStatic) continue;
        bool oneString = m->params.size() == 1 && m->params[0].kind == reflect::Kind::String;
        // Overloads with other parameters are passed over, and the first that fits ends the
        // search, so a component is called at most once per message.
        if (!oneString && !m->params.empty()) continue;
        reflect::Value a(arg);
        m->invoke(static_cast<Object*>(c), oneString ? std::span<const reflect::Value>(&a, 1)
                                                     : std::span<const reflect::Value>());
        took = true;
        break;
      }
      if (!took && Receiver()) took = Receiver()(*c, method, arg);
    } catch (...) {
      Log::CaughtError(c->GetType().name + "." + method);
      // A method that throws was still reached, so it counts: one failure and one success return
      // 2.
      took = true;
    }
    if (took) ++called;
  }
  return called;
}

int SendMessageTo(std::string_view objectName, const std::string& method, const std::string& arg) {
  GameObject* go = GameObject::Find(objectName);
  // Keeps a missing object (-1) apart from one where no component took the call (0).
  if (!go) return -1;
  return SendMessage(go, method, arg);
}

}  // namespace engine
