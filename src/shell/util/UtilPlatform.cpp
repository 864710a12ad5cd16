/*
 * Passes text to and from the clipboard and opens store pages through the engine's Clipboard and
 * Application. Callbacks are optional and run synchronously, before the method returns, and no
 * state is kept between calls. The registration adds the methods to Util and binds the
 * mini-program names to empty lambdas, so scripts can call those but must not wait for an answer
 * from them.
 */
#include "shell/util/UtilPlatform.h"

#include "engine/reflect/Bind.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clipboard.h"
#include "engine/runtime/Log.h"
#include "shell/util/Util.h"

namespace LuaFramework {

// done runs only after SetText has returned. An empty done is skipped, and the text is set all the
// same.
void UtilPlatform::CopyTextToClipboard(const std::string& text, std::function<void()> done) {
  engine::Clipboard::SetText(text);
  // Released right after its one call, so a script reference does not outlive it.
  if (auto once = std::move(done)) once();
}

// The callback is tested first, so with an empty one the clipboard is not read at all. The local
// holding it ends with the if statement, as in CopyTextToClipboard.
void UtilPlatform::GetClipboardData(std::function<void(std::string)> callback) {
  if (auto once = std::move(callback)) once(engine::Clipboard::GetText());
}

void UtilPlatform::CallAndroidMarket(const std::string& appPkg, const std::string& marketPkg) {
  // In the editor the call ends here, with neither a log line nor a page opened.
  if (engine::Application::isEditor()) return;
  // appPkg is joined on as it stands, so the caller passes it in a form that a URL can hold.
  const std::string url = "market://details?id=" + appPkg;
  // Logged before the opener runs, so the line records the attempt and not its success. marketPkg
  // is used in this text alone and has no effect on what opens.
  engine::Log::Info("CallAndroidMarket: opening " + url + " (store " + marketPkg + ")");
  engine::Application::OpenURL(url);
}

// Adds to the Util registration of the utilities.
GS_REGISTRATION {
  using engine::reflect::Value;
  using TextDone = std::function<void(std::string)>;
  using FlagDone = std::function<void(bool, std::string)>;
  engine::reflect::ClassBuilder<Util>("Util")
      .Method("CopyTextToClipboard", &UtilPlatform::CopyTextToClipboard,
              {"text", {"callback", nullptr}})
      .ReachesScripts()
      .Doc("Puts the text on the clipboard, then calls callback once with no argument")
      .Method("GetClipboardData", &UtilPlatform::GetClipboardData, {{"callback", nullptr}})
      .ReachesScripts()
      .Doc("Calls callback once with the clipboard's text; nothing without a callback")
      .Method("CallAndroidMarket", &UtilPlatform::CallAndroidMarket, {"appPkg", "marketPkg"})
      .Doc("Opens the application's store page (market://details?id=appPkg) and logs it")
      // Mini-program hosts' entry points: nothing on this platform, callbacks never called.
      .Method("QuitMiniProgram", [](TextDone, TextDone, TextDone) {},
              {{"complete", nullptr}, {"success", nullptr}, {"fail", nullptr}})
      .Doc("A mini-program host's quit; does nothing here and never calls back")
      .Method("ShowModel", [](Value, TextDone) {}, {{"option", nullptr}, {"complete", nullptr}})
      .Doc("A mini-program host's modal dialog; does nothing here and never calls back")
      .Method("GetSetting", [](bool, TextDone) {},
              {{"withSubscriptions", false}, {"complete", nullptr}})
      .Doc("A mini-program host's settings query; does nothing here and never calls back")
      .Method("RequestSubscribeMessage", [](Value, TextDone) {},
              {{"msgId", nullptr}, {"complete", nullptr}})
      .Doc("A mini-program host's subscription request; does nothing here and never calls back")
      .Method("OnNeedPrivacyAuthorization", [](TextDone) {}, {{"callback", nullptr}})
      .Doc("A mini-program host's privacy prompt hook; does nothing here and never calls back")
      .Method("PrivacyAuthorizeResolve", [](Value) {}, {{"eventString", nullptr}})
      .Doc("A mini-program host's privacy answer; does nothing here")
      .Method("GetPrivacySetting", [](FlagDone) {}, {{"complete", nullptr}})
      .Doc("A mini-program host's privacy query; does nothing here and never calls back")
      .Method("OpenPrivacyContract", [](FlagDone) {}, {{"complete", nullptr}})
      .Doc("A mini-program host's privacy contract page; does nothing here and never calls back")
      .Method("RequirePrivacyAuthorize", [](FlagDone) {}, {{"complete", nullptr}})
      .Doc("A mini-program host's privacy authorization; does nothing here and never calls back");
}

}  // namespace LuaFramework
