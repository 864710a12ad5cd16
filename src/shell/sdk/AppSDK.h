// AppSDK: the component through which scripts call the native layer (login, payment and
// other platform services) by method name, and through which the native layer answers: its
// messages reach the operations below by name and go on to one script callback.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/object/Component.h"
#include "engine/object/Handle.h"

class AppSDK : public engine::Component {
  GS_OBJECT(AppSDK, engine::Component)

 public:
  // The first instance created while none lives; later ones stay inert beside it.
  static inline engine::Handle<AppSDK> sdk;
  // Set once the native layer reported its services ready; stays set.
  static inline bool receivedSDKInitComplete = false;
  // The scripts' handler of native messages: (name, data).
  std::function<void(std::string, std::string)> sdkCallBack;

  // Calls the native method funcName with (value1, value2) when value2 is given, (value1)
  // when only value1 is, else with nothing. A failure is logged, never raised.
  void CallSDK(const std::string& funcName, const std::optional<std::string>& value1,
               const std::optional<std::string>& value2);
  // A native message "name;data" (split at the first ";"): "SDKFunc;SDKInitComplete" marks
  // the services ready, other "SDKFunc" data is ignored, anything else goes to sdkCallBack.
  void SDKCallBack(const std::string& datastr);

  // Operations the native layer sends messages to.
  void SDKLog(const std::string& text);
  void AppLog(const std::string& text);
  void SDKInitComplete();
  // Keeps the layout clear of the top safe area: every ResolutionAdaptation from the parent
  // of this object down adapts again with the screen's shape.
  void SetScreenType();
  // Sets the canvases from the parent of this object down up for the screen again, then
  // tells the scripts ("SDKScreenCanvas", "").
  void SetScreenCanvas();
  void SDKEventInit() {}

 protected:
  void Awake() override;

 private:
  void Notify(const std::string& name, const std::string& data);
};
