/*
 * Links scripts and the native layer in both directions. Outgoing calls pass through the
 * registered CallSDK wrapper, which turns script values into optional strings, and then to the
 * current NativeLayer. Incoming messages are split in SDKCallBack and either set the ready flag or
 * go through Notify to the one script handler. The two screen operations work on the components
 * found from this object's parent down, and SetScreenCanvas also reports to the handler through
 * Notify.
 */
#include "shell/sdk/AppSDK.h"

#include <cstdio>
#include <stdexcept>

#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/reflect/Bind.h"
#include "engine/reflect/Value.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Screen.h"
#include "shell/sdk/NativeLayer.h"
#include "shell/ui/layout/ResolutionAdaptation.h"
#include "shell/ui/layout/ScreenCanvas.h"

namespace {
// A script's string (numbers as Lua writes them) or nil; anything else is its misuse.
std::optional<std::string> TextOrNone(const engine::reflect::Value& v, const char* name) {
  // Nil has to stay distinct from an empty string, because CallSDK chooses the number of arguments
  // by which values are present.
  if (v.IsNil()) return std::nullopt;
  if (const auto* s = v.As<std::string>()) return *s;
  if (v.IsNumber()) {
    char buf[32];
    // Integers are printed on their own path to keep every digit: "%.14g" would turn
    // 123456789012345678 into "1.2345678901235e+17". Other numbers do use it, so 2.50 becomes
    // "2.5".
    if (const auto* i = v.As<int64_t>())
      std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(*i));
    else
      std::snprintf(buf, sizeof buf, "%.14g", v.AsNumber());
    return std::string(buf);
  }
  // A value of the wrong kind throws to the calling script, unlike a failing native call, which
  // CallSDK only logs.
  throw std::invalid_argument(std::string("AppSDK:CallSDK: ") + name +
                              " must be a string or nil, not " + v.KindName());
}

engine::GameObject* ParentObject(engine::Component& c) {
  // An object at the top of the hierarchy has no parent; the callers then skip their search and
  // update no component.
  engine::Transform* p = c.transform()->parent();
  return p ? p->gameObject() : nullptr;
}
}  // namespace

void AppSDK::Awake() {
  if (!sdk) sdk = this;
}

void AppSDK::CallSDK(const std::string& funcName, const std::optional<std::string>& value1,
                     const std::optional<std::string>& value2) {
  // Testing value2 first keeps the positions right: with value1 absent and value2 "x", two
  // arguments are sent, the first of them empty, so "x" does not slide into first place.
  NativeLayer::Args args;
  if (value2)
    args = {value1, value2};
  else if (value1)
    args = {value1};
  engine::Result<void> sent = NativeLayer::Current().Call(funcName, args);
  if (!sent)
    engine::Log::Warning("CallSdk: " + funcName + " " + value1.value_or("") + " " +
                         value2.value_or("") + " \n错误Exception:" + sent.error());
}

void AppSDK::SDKCallBack(const std::string& datastr) {
  // Only the first ";" separates, so the data may hold more of them: "Pay;1;ok" gives the name
  // "Pay" and the data "1;ok". Without any ";" the whole text is the name and the data is empty.
  size_t cut = datastr.find(';');
  std::string name = datastr.substr(0, cut);
  std::string data = cut == std::string::npos ? std::string() : datastr.substr(cut + 1);
  // Messages named "SDKFunc" end here whatever their data, so the script handler does not see
  // them.
  if (name == "SDKFunc") {
    if (data == "SDKInitComplete") receivedSDKInitComplete = true;
    return;
  }
  Notify(name, data);
}

void AppSDK::Notify(const std::string& name, const std::string& data) {
  if (!sdkCallBack) return;
  auto callback = sdkCallBack;  // the handler may replace itself
  // Exceptions stop here, so a failing handler cannot unwind into the code that delivered the
  // message.
  try {
    callback(name, data);  // a script function logs its own error
  } catch (...) {
    engine::Log::CaughtError("AppSDK.sdkCallBack");
  }
}

void AppSDK::SDKLog(const std::string& text) { engine::Log::Info("[SDK]" + text); }

void AppSDK::AppLog(const std::string& text) { engine::Log::Info("[App]" + text); }

void AppSDK::SDKInitComplete() { receivedSDKInitComplete = true; }

void AppSDK::SetScreenType() {
  // The flag is static and set before the loop, so it is already on when the components adapt. It
  // is set even when there is no parent to search.
  ResolutionAdaptation::IsSafeAreaTop = true;
  if (engine::GameObject* root = ParentObject(*this))
    for (ResolutionAdaptation* a : root->GetComponentsInChildren<ResolutionAdaptation>())
      a->UpdateAdaptation();
}

void AppSDK::SetScreenCanvas() {
  engine::Log::Info("[SetScreenCanvas]:" + std::to_string(engine::Screen::width()) + "  " +
                    std::to_string(engine::Screen::height()) + " ");
  if (engine::GameObject* root = ParentObject(*this))
    for (ScreenCanvas* c : root->GetComponentsInChildren<ScreenCanvas>()) c->UpdateScaler();
  // Sent after the loop, so the handler runs once the canvases have been updated, and sent even
  // when none were found.
  Notify("SDKScreenCanvas", "");
}

GS_REGISTRATION {
  engine::reflect::ClassBuilder<AppSDK>("AppSDK")
      .Doc("Calls the native layer's services by name and hands its messages to a script callback")
      .StaticProperty(
          "sdk", [] { return AppSDK::sdk.Get(); }, [](AppSDK* s) { AppSDK::sdk = s; })
      .Doc("The first AppSDK created (later ones stay inert); nil while none lives")
      .StaticField("receivedSDKInitComplete", &AppSDK::receivedSDKInitComplete)
      .Doc("True once the native layer reported its services ready")
      .Field("sdkCallBack", &AppSDK::sdkCallBack)
      .NotSerialized()
      .Doc("The scripts' handler of native messages, called with (name, data)")
      // The values are taken as any so that a script may pass nil before a given value2.
      .InstanceMethod(
          "CallSDK",
          [](AppSDK& self, const std::string& funcName, const engine::reflect::Value& value1,
             const engine::reflect::Value& value2) {
            // Both values are converted before the call is made, so a wrong kind in either one
            // means the native method is not called at all.
            self.CallSDK(funcName, TextOrNone(value1, "value1"), TextOrNone(value2, "value2"));
          },
          {"funcName", {"value1", nullptr}, {"value2", nullptr}})
      .Doc(
          "Calls the native method funcName with (value1, value2) when value2 is given (value1 "
          "may then be nil), (value1) when only value1 is, else with nothing; a failure is a "
          "warning in the log, never an error")
      .Method("SDKCallBack", &AppSDK::SDKCallBack, {"datastr"})
      .ReachesScripts()
      .Doc(
          "Delivers a native message \"name;data\" (split at the first \";\"): "
          "\"SDKFunc;SDKInitComplete\" sets receivedSDKInitComplete, other \"SDKFunc\" data is "
          "ignored, anything else reaches sdkCallBack(name, data) when one is set")
      .Method("SDKLog", &AppSDK::SDKLog, {"text"})
      .NotScripted()
      .Doc("Writes the native layer's text as the info line \"[SDK]\" + text")
      .Method("AppLog", &AppSDK::AppLog, {"text"})
      .NotScripted()
      .Doc("Writes the native layer's text as the info line \"[App]\" + text")
      .Method("SDKInitComplete", &AppSDK::SDKInitComplete)
      .NotScripted()
      .Doc("Sets receivedSDKInitComplete")
      .Method("SetScreenType", &AppSDK::SetScreenType)
      .NotScripted()
      .Doc("Keeps the layout clear of the top safe area from the parent of this object down")
      .Method("SetScreenCanvas", &AppSDK::SetScreenCanvas)
      .NotScripted()
      .ReachesScripts()
      .Doc("Sets the canvases from the parent of this object down up again and tells the scripts")
      .Method("SDKEventInit", &AppSDK::SDKEventInit)
      .NotScripted()
      .Doc("Does nothing");
}
