/*
 * Starts the shell's managers and clears them away again. Awake stores the resource version first,
 * then starts a routine that waits 0.1 seconds before AddManagers registers the five managers with
 * the AppFacade, so Awake returns before they are added. OnDestroy clears that facade and then
 * drops its instance. Restart is a separate component that kills tweens, destroys the host object
 * and reloads the boot scene.
 */
#include "shell/boot/Main.h"

#include <string>

#include "engine/object/GameObject.h"
#include "engine/object/Scene.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Screen.h"
#include "engine/tween/Tweens.h"
#include "shell/boot/GameManager.h"
#include "shell/core/Facade.h"
#include "shell/network/NetworkManager.h"
#include "shell/resources/ResourceManager.h"
#include "shell/script/LuaManager.h"
#include "shell/settings/AppConst.h"
#include "shell/settings/VersionConfig.h"
#include "shell/sound/SoundManager.h"

namespace LuaFramework {

// Without a dot, find gives npos and append takes the whole text: "12.4" becomes "v12", "7"
// becomes "v7", and an empty version leaves just "v".
std::string Main::ResVerNameOf(const std::string& appVersion) {
  std::string name = "v";
  name.append(appVersion, 0, appVersion.find('.'));
  return name;
}

void Main::Awake() {
  AppConst::ResVerName = ResVerNameOf(engine::Application::version());
  engine::Log::Info("version:" + engine::Application::version());
  engine::Rect safe = engine::Screen::safeArea();
  auto num = [](float f) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", f);
    return std::string(buf);
  };
  engine::Log::Info("Screen:" + std::to_string(engine::Screen::width()) + "|" +
                    std::to_string(engine::Screen::height()) + "|" + safe.ToString() + "|" +
                    num(safe.yMin()) + "|" + num(safe.yMax()));
  StartRoutine(StartGame(), "StartGame");
}

engine::Routine Main::StartGame() {
  co_await engine::Wait(0.1);
  engine::Log::Info("[StartGame]");
  AddManagers();
}

void Main::AddManagers() {
  // The order matters: each manager's set-up runs inside its AddManager, so sound, network
  // and resources exist before the Lua machine is made, and the game manager comes last.
  AppFacade* f = AppFacade::Instance();
  f->AddManager<::SoundManager>("SoundManager");
  f->AddManager<NetworkManager>("NetworkManager");
  f->AddManager<::ResourceManager>("ResourceManager");
  f->AddManager<LuaManager>("LuaManager");
  f->AddManager<GameManager>("GameManager");
}

void Main::OnDestroy() {
  AppConst::VersionInfo = nullptr;
  // Clear needs the instance, so it comes before the pointer is dropped; a facade that is already
  // gone is skipped.
  if (AppFacade* f = AppFacade::Instance()) f->Clear();
  AppFacade::SetInstance(nullptr);
}

void Restart::Update() {
  if (restarted) return;
  // Nothing of the old run may go on moving (or calling into its scripts) in the new one.
  engine::tween::Tweens::KillAll();
  // A missing host only skips the destroy; the scene is loaded either way, and the flag then turns
  // later updates into no-ops.
  if (engine::GameObject* host = engine::GameObject::Find("GameManager"))
    engine::Object::Destroy(host);
  engine::SceneManager::LoadScene("main", engine::LoadSceneMode::Single);
  restarted = true;
}

GS_REGISTRATION {
  engine::reflect::ClassBuilder<Main>("Main")
      .Module("LuaFramework")
      .Hidden()
      .Doc("The boot scene's entry component: it adds the managers in order");
  engine::reflect::ClassBuilder<Restart>("Restart")
      .Module("LuaFramework")
      .Hidden()
      .Doc("Tears the running system down and boots it again, once")
      .Field("restarted", &Restart::restarted)
      .Doc("Whether the restart has been done");
}

}  // namespace LuaFramework
