// The start-up screen: version, tip, info and percent lines, a progress bar and a pop-up with
// a message and up to two buttons. It only displays; the version controller drives it. With no
// window showing it, what it shows goes to the log instead, one info line per change.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/object/Component.h"
#include "engine/object/Handle.h"

namespace engine {
class Image;
class Text;
class Transform;
}  // namespace engine

namespace VersionSpace {
class VersionConfig;
}

namespace LuaFramework {

class GameManager;

class UIStartUp : public engine::Component {
  GS_OBJECT(UIStartUp, engine::Component)

 public:
  // The screen currently alive, or null.
  static UIStartUp* main();

  engine::Handle<GameManager> gameManager;
  engine::Handle<engine::Transform> panel;     // the child "UIStartUp"; paths start here
  engine::Handle<engine::Transform> progress;  // "Bottom/Progress"
  engine::Handle<engine::Image> progressBar;   // the image on "Bottom/Progress/bar"

  void SetVersionText(const std::string& verstr);
  void SetTipText(const std::string& tip);
  void SetPercentText(const std::string& content);
  void SetInfoText(const std::string& content);
  // Shows the bar with at least a sliver of fill; NaN leaves the fill as it was.
  void SetLoadProgress(bool show, float value);
  // type: 0 retry, 1 continue, 2 go, 3 go without the quit button. The right button hides
  // the pop-up and then calls rightCall. cfg, when given, supplies the button labels.
  void SetPop(bool show, int type, const std::string& content,
              const VersionSpace::VersionConfig* cfg, std::function<void()> rightCall);

 protected:
  void Awake() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  engine::Text* TextAt(const std::string& path) const;
  std::string TextOf(const std::string& path) const;
  // Logs the screen once per frame at most, when it changed since the last line.
  void Report();

  std::string reportedVersion_;
  std::string reportedState_;
};

}  // namespace LuaFramework
