// The game manager: the last manager added at start-up. It hands the start to the version
// controller, then initialises the bundles, loads the Lua bundles and starts the scripts;
// later it loads the remaining Lua bundles, forwards pause and resume, and restarts.
#pragma once

#include <array>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/runtime/Routine.h"
#include "shell/core/Base.h"
#include "shell/settings/AppConst.h"
#include "shell/version/StartHandoff.h"

namespace LuaFramework {

class GameManager : public Manager, public StartHandoff {
  GS_OBJECT(GameManager, Manager)

 public:
  bool luaBundleReady = false;
  std::array<std::string, 3> baseLuaBundles{"lua/lua_base", "lua/lua_pb", "fonts/simkai"};
  std::array<std::string, 2> otherLuaBundles{"lua/lua_view", "lua/lua_config"};

  // The script runner starts the scripts itself, so its game manager does not hand the
  // start to the version controller. Read when a GameManager starts.
  static inline bool attachVersionCtrl = true;

  // Called by the version controller once AppConst.VersionInfo holds the version record.
  void LoaingGame() override;
  void DestroyUIStartUp();
  void Restart();
  float GetLuaBundleLoadProgress();
  void SetDefaultLan(Language defaultLanguage);

 protected:
  void Awake() override;
  void OnApplicationPause(bool paused) override;
  void OnDestroy() override;

 private:
  engine::Routine EnterVersionCtrl();
  // One attempt over a group; reports once.
  void LoadLuaBundles(const std::vector<std::string>& list, std::function<void(bool)> done);
  void LoadBaseLuaBundles();
  void LoadOtherLuaBundles();
  void GameStart();
  void LuaBundlesReady();
  void HintMissingBundle(const std::string& name);

  std::set<std::string> hintedBundles_;  // bundles whose failure was explained (once a boot)
};

}  // namespace LuaFramework
