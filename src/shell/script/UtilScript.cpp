/*
 * Static entry points for shell code and, through the Util registration below, for scripts. The
 * LuaManager is looked up through AppFacade on each call and not kept, so calls made while none is
 * registered skip the script part.
 */
#include "shell/script/UtilScript.h"

#include <malloc.h>

#include "engine/assets/AssetStore.h"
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
  // Module and function join into the dotted global name that CallFunction looks up: "Game" and
  // "OnDestroy" give "Game.OnDestroy".
  lm->CallFunction(module + "." + func, p1, p2, p3);
}

void UtilScript::ClearMemory(bool gc) {
  if (!gc) {
    engine::AssetStore::UnloadUnusedAssets();
    return;
  }
  // The script collection comes first because dead script objects may still refer to assets, which
  // the unload could not free until they are gone. Trimming comes last to return what both steps
  // released.
  if (LuaManager* lm = AppFacade::Instance()->GetManager<LuaManager>("LuaManager")) lm->LuaGC();
  engine::AssetStore::UnloadUnusedAssets();
  malloc_trim(0);
}

void UtilScript::Quit() { engine::Application::Quit(); }

// Adds to the Util registration of the utilities.
GS_REGISTRATION {
  engine::reflect::ClassBuilder<Util>("Util")
      .Method("CallMethod", &UtilScript::CallMethod,
              {"module", "func", {"p1", nullptr}, {"p2", nullptr}, {"p3", nullptr}})
      .Doc("Calls the script function module.func(p1, p2, p3); nothing without a script host")
      .Method("ClearMemory", &UtilScript::ClearMemory, {"gc"})
      .ReachesScripts()  // the collection runs finalizers
      .Doc("Unloads unused assets; with gc, collects the script machine first and trims the heap")
      .Method("Quit", &UtilScript::Quit)
      .ReachesScripts()
      .Doc("Ends the application");
}

}  // namespace LuaFramework
