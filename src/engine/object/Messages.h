// Messages by name: a text handed to a named operation of an object's components. Clip events
// and the native layer's answers both travel this way, so a receiver is written once.
#pragma once

#include <string>
#include <string_view>

namespace engine {

class Component;
class GameObject;

// Calls `method` with arg on every component of obj that has a registered instance method of
// that name taking one string (or nothing); returns how many were called. A receiver's failure
// is logged and the rest still get the call; one that destroys obj ends the delivery.
int SendMessage(GameObject* obj, const std::string& method, const std::string& arg);

// The same, to the first active object of that name in the loaded scenes (GameObject::Find);
// -1 when there is none.
int SendMessageTo(std::string_view objectName, const std::string& method, const std::string& arg);

// Components whose methods are not registered (script components) receive messages through
// this hook when set: it gets the component, the method's name and the argument and says
// whether it took the call.
using MessageReceiver = bool (*)(Component& c, const std::string& method, const std::string& arg);
void SetMessageReceiver(MessageReceiver receiver);

}  // namespace engine
