// The seam to the platform's native layer (login, payment and device services): calls go out
// by method name with up to two strings, and answers come back as text messages to a named
// object's component operation. One layer serves the process; the player picks it at start.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/runtime/Result.h"

class NativeLayer {
 public:
  // Up to two arguments; an empty one stands for a missing value that later ones still follow.
  using Args = std::vector<std::optional<std::string>>;

  virtual ~NativeLayer() = default;

  // Hands the call to the native side; the error says why it could not be.
  virtual engine::Result<void> Call(const std::string& method, const Args& args) = 0;
  // A game run begins (its managers come up) or ends (quit, or the restart that tears them
  // down). A layer with a process of its own starts and ends it here.
  virtual void BeginRun() {}
  virtual void EndRun() {}

  // The way back, on the main thread: text to the operation op of the components of the
  // first active object named object. An unknown object or operation is logged.
  static void Deliver(const std::string& object, const std::string& op, const std::string& text);

  // The process's layer: the inert one until Install is given another (null: the inert one
  // again). Install ends the run of the layer it replaces.
  static NativeLayer& Current();
  static void Install(std::unique_ptr<NativeLayer> layer);
};

// The layer of a host without native services: every call is logged and goes nowhere.
class InertNativeLayer : public NativeLayer {
 public:
  engine::Result<void> Call(const std::string& method, const Args& args) override;
};

// "a, b" of the arguments as a log line shows them (a missing one as "nil").
std::string DescribeArgs(const NativeLayer::Args& args);
