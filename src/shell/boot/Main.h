// The entry component on the boot scene's "GameManager" object: records the resource
// version, logs the version and screen, and 0.1 s later adds the five managers in order.
#pragma once

#include <string>

#include "engine/object/Component.h"

namespace LuaFramework {

class Main : public engine::Component {
  GS_OBJECT(Main, engine::Component)

 public:
  // "v" + the text before the first "." of an application version ("1.0.3" -> "v1").
  static std::string ResVerNameOf(const std::string& appVersion);
  // Registers the five managers on the "GameManager" object, in their start-up order.
  static void AddManagers();

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  engine::Routine StartGame();
};

// Tears the running system down and boots it again: destroys the manager host and loads
// the boot scene "main", once.
class Restart : public engine::Component {
  GS_OBJECT(Restart, engine::Component)

 public:
  bool restarted = false;

 protected:
  void Update() override;
};

}  // namespace LuaFramework
