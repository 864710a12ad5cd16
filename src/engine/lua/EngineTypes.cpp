// Engine facilities that scripts use and that have no registration of their own: frame time
// and the log.
#include <string>

#include "engine/reflect/Bind.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"

namespace engine::lua {

namespace {
class Debug {};
}  // namespace

GS_REGISTRATION {
  using reflect::Access;
  reflect::ClassBuilder<Time>("Time")
      .StaticProperty("time", [] { return Time::time(); })
      .StaticProperty("deltaTime", [] { return Time::deltaTime(); })
      .StaticProperty("unscaledTime", [] { return Time::unscaledTime(); })
      .StaticProperty("unscaledDeltaTime", [] { return Time::unscaledDeltaTime(); })
      .StaticProperty("realtimeSinceStartup", [] { return Time::realtimeSinceStartup(); })
      .StaticProperty("frameCount", [] { return Time::frameCount(); })
      .StaticProperty(
          "timeScale", [] { return Time::timeScale(); }, [](float s) { Time::SetTimeScale(s); })
      .StaticProperty(
          "fixedDeltaTime", [] { return Time::fixedDeltaTime(); },
          [](float s) { Time::SetFixedDeltaTime(s); });
  reflect::ClassBuilder<Debug>("Debug")
      .Method(
          "Log", +[](std::string s) { Log::Info(s); })
      .Method(
          "LogWarning", +[](std::string s) { Log::Warning(s); })
      .Method(
          "LogError", +[](std::string s) { Log::Error(s); });
}

}  // namespace engine::lua
