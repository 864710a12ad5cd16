#include "ExecScript.h"

#include <cstdio>
#include <filesystem>

#include "engine/object/GameObject.h"
#include "engine/runtime/Files.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"
#include "shell/boot/GameManager.h"
#include "shell/boot/Main.h"
#include "shell/core/Facade.h"
#include "shell/network/NetworkManager.h"
#include "shell/resources/ResourceManager.h"
#include "shell/script/LuaManager.h"
#include "shell/sound/SoundManager.h"

namespace gameshell {

int RunExecScript(const PlayerOptions& opt) {
  engine::Result<std::string> script = engine::ReadFileBytes(opt.exec);
  if (!script) {
    std::fprintf(stderr, "gameshell: cannot read %s\n", opt.exec.c_str());
    return 1;
  }

  // The manager host and the five managers, in the order the entry component adds them. The
  // runner starts the scripts itself, so nothing hands the start to the version controller.
  LuaFramework::GameManager::attachVersionCtrl = false;
  engine::GameObject::Create("GameManager");
  LuaFramework::Main::AddManagers();
  LuaFramework::AppFacade* f = LuaFramework::AppFacade::Instance();
  auto* lm = f->GetManager<LuaFramework::LuaManager>("LuaManager");
  if (!lm || !lm->lua) {
    std::fprintf(stderr, "gameshell: no Lua machine\n");
    return 1;
  }
  std::filesystem::path file = std::filesystem::absolute(opt.exec);
  auto& lua = *lm->lua;
  // FILE's folder first, so it finds its neighbours before anything else.
  lua.AddSearchPath(file.parent_path().string(), true);
  lua.Start();
  lm->StartLooper();
  std::optional<std::string> err = lua.Run(*script, "@" + opt.exec);
  if (err) {
    std::fprintf(stderr, "%s\n", err->c_str());
    engine::Log::Error(*err);
    return 1;
  }
  engine::FrameLoop::Run(opt.frames, opt.seconds);
  return 0;
}

}  // namespace gameshell
