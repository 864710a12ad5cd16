#include "shell/script/UtilScript.h"

#include "engine/reflect/Bind.h"
#include "engine/runtime/Application.h"
#include "shell/core/Facade.h"
#include "shell/script/LuaManager.h"
#include "shell/util/Util.h"

namespace LuaFramework {

void UtilScript::CallMethod(const std::string& module, const std::string& func,
                            const engine::reflect::Value& p1, const engine::reflect::Value& p2,
                            const engine::reflect::Value& p3) {
  LuaManager* lm = AppFacade::Instance()->GetManager<LuaManager>("LuaManager");
  if (!lm) return;
  lm->CallFunction(module + "." + func, p1, p2, p3);
}

void UtilScript::Quit() { engine::Application::Quit(); }

// Adds to the Util registration of the utilities.
GS_REGISTRATION {
  using engine::reflect::Value;
  engine::reflect::ClassBuilder<Util> b("Util");
  b.Method(
      "CallMethod", +[](std::string m, std::string f, Value p1, Value p2, Value p3) {
        UtilScript::CallMethod(m, f, p1, p2, p3);
      });
  b.type().methods.back().requiredParams = 2;  // p1 to p3 may be left out
  b.Method(
      "Quit", +[] { UtilScript::Quit(); });
}

}  // namespace LuaFramework
