// Engine facilities that scripts use and that have no registration of their own: frame time
// and the log.
#include <string>

#include "engine/reflect/Bind.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"

namespace engine::lua {

namespace {
// An empty type that gives ClassBuilder something to bind the log functions to; they take only
// text and never an instance.
class Debug {};
}  // namespace

// Time's getters read the engine at each access, so no value is cached here. Properties given a
// second lambda can be written, which here means timeScale and fixedDeltaTime; the others have a
// getter alone. The order of the chain matters: a Doc describes the member added just before it,
// and the first Doc describes the class, so a new member belongs after the previous one's Doc. The
// unary plus turns each captureless lambda into a plain function pointer, whose parameter types
// can be deduced from its type.
GS_REGISTRATION {
  reflect::ClassBuilder<Time>("Time")
      .Doc("Frame time: scaled game time, unscaled real time, the frame's delta and count")
      .StaticProperty("time", [] { return Time::time(); })
      .Doc("Scaled game time of this frame, in seconds")
      .StaticProperty("deltaTime", [] { return Time::deltaTime(); })
      .Doc("Scaled seconds since the previous frame, clamped to the maximum delta")
      .StaticProperty("unscaledTime", [] { return Time::unscaledTime(); })
      .Doc("Real time of this frame, in seconds, whatever the time scale")
      .StaticProperty("unscaledDeltaTime", [] { return Time::unscaledDeltaTime(); })
      .Doc("Real seconds since the previous frame")
      .StaticProperty("realtimeSinceStartup", [] { return Time::realtimeSinceStartup(); })
      .Doc("Real seconds since start-up, read from the clock at the call")
      .StaticProperty("frameCount", [] { return Time::frameCount(); })
      .Doc("The number of frames begun so far")
      .StaticProperty(
          "timeScale", [] { return Time::timeScale(); }, [](float s) { Time::SetTimeScale(s); })
      .Doc("How fast game time runs (1 real time, 0 paused); negative values set 0")
      .StaticProperty(
          "fixedDeltaTime", [] { return Time::fixedDeltaTime(); },
          [](float s) { Time::SetFixedDeltaTime(s); })
      .Doc("Seconds of game time between FixedUpdate steps; values not above 0 are ignored");
  reflect::ClassBuilder<Debug>("Debug")
      .Doc("The log, as scripts write to it")
      .Method("Log", +[](std::string text) { Log::Info(text); }, {"text"})
      .Doc("Writes an info line")
      .Method("LogWarning", +[](std::string text) { Log::Warning(text); }, {"text"})
      .Doc("Writes a warning line")
      .Method("LogError", +[](std::string text) { Log::Error(text); }, {"text"})
      .Doc("Writes an error line");
}

}  // namespace engine::lua
