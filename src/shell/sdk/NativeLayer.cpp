/*
 * Holds the process's one layer and carries answers from it to scene objects. The slot starts with
 * the inert layer and Install never leaves it empty, so Current can always be dereferenced.
 */
#include "shell/sdk/NativeLayer.h"

#include "engine/object/Messages.h"
#include "engine/runtime/Log.h"

namespace {
// Allocated once and never freed, so no static destructor takes the layer down at process exit.
std::unique_ptr<NativeLayer>& Slot() {
  static auto* slot = new std::unique_ptr<NativeLayer>(std::make_unique<InertNativeLayer>());
  return *slot;
}
}  // namespace

NativeLayer& NativeLayer::Current() { return *Slot(); }

void NativeLayer::Install(std::unique_ptr<NativeLayer> layer) {
  std::unique_ptr<NativeLayer> old = std::move(Slot());
  Slot() = layer ? std::move(layer) : std::make_unique<InertNativeLayer>();
  // The old run ends after the new layer is in place, and the old layer is destroyed on return.
  if (old) old->EndRun();
}

void NativeLayer::Deliver(const std::string& object, const std::string& op,
                          const std::string& text) {
  // Negative means no object was found, zero that none of its components took the operation.
  int called = engine::SendMessageTo(object, op, text);
  if (called < 0)
    engine::Log::Warning("native layer: no active object named \"" + object + "\" for " + op);
  else if (called == 0)
    engine::Log::Warning("native layer: no component of \"" + object + "\" has the operation " +
                         op);
}

std::string DescribeArgs(const NativeLayer::Args& args) {
  std::string s;
  for (const auto& a : args) {
    if (!s.empty()) s += ", ";
    s += a ? *a : "nil";
  }
  return s;
}

// Reports success, so callers go on as if the call was sent.
engine::Result<void> InertNativeLayer::Call(const std::string& method, const Args& args) {
  engine::Log::Info("native layer: " + method + "(" + DescribeArgs(args) +
                    ") not sent: this host has no native layer (gameshell --native-bridge CMD "
                    "gives it one)");
  return {};
}
