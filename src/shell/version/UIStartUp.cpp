/*
 * Writes the start-up texts, bar and pop-up into the objects under one panel, and mirrors them to
 * the log when no window shows them. Awake finds the panel and the bar and blanks everything;
 * after that the setters look up their text by path on each call and skip whatever is not there.
 * Report runs every frame and reads the widgets back instead of being told by the setters,
 * comparing what it finds with the last state it logged. The pop-up is one object used for every
 * question, so SetPop sets its buttons up anew each time.
 */
#include "shell/version/UIStartUp.h"

#include <algorithm>
#include <cmath>

#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/reflect/Bind.h"
#include "engine/render/Display.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/widgets/Button.h"
#include "shell/settings/VersionConfig.h"
#include "shell/ui/bind/IStatus.h"

namespace LuaFramework {

namespace {

engine::Handle<UIStartUp>& MainScreen() {
  static engine::Handle<UIStartUp> screen;
  return screen;
}

// An absent or too short tip list gives "", so a label without a tip is blanked rather than left
// with old text.
std::string Tip(const VersionSpace::VersionConfig& cfg, size_t index) {
  if (!cfg.tips || index >= cfg.tips->size()) return {};
  return (*cfg.tips)[index];
}

void SetText(engine::Transform* at, const std::string& text) {
  if (!at) return;
  if (auto* t = at->gameObject()->GetComponent<engine::Text>()) t->SetText(text);
}

bool WindowShows() {
  engine::render::Renderer* r = engine::render::Display::renderer();
  return r && r->name() == "window";
}

// The bar as ten cells, one per tenth filled.
std::string BarCells(float fill) {
  // NaN is caught before the cast because converting it to int is undefined. A fill of 0.37 gives
  // 3 tenths and "[###-------]"; the clamp holds small overshoots to ten cells.
  const int tenths =
      std::isnan(fill) ? 0 : std::clamp(static_cast<int>(std::floor(fill * 10)), 0, 10);
  std::string cells = "[";
  cells.append(size_t(tenths), '#').append(size_t(10 - tenths), '-').push_back(']');
  return cells;
}

}  // namespace

UIStartUp* UIStartUp::main() { return MainScreen().Get(); }

void UIStartUp::Awake() {
  // The last screen to awake is the one main() gives. The panel has to be found before the setters
  // below, which do nothing without it.
  MainScreen() = engine::Handle<UIStartUp>(this);
  panel = engine::Handle<engine::Transform>(transform()->Find("UIStartUp"));
  if (engine::Transform* p = panel.Get()) {
    progress = engine::Handle<engine::Transform>(p->Find("Bottom/Progress"));
    if (engine::Transform* bar = p->Find("Bottom/Progress/bar"))
      progressBar = engine::Handle<engine::Image>(bar->gameObject()->GetComponent<engine::Image>());
  }
  SetVersionText("");
  SetTipText("");
  SetPercentText("");
  SetInfoText("");
  SetPop(false, 0, "", nullptr, nullptr);
  SetLoadProgress(false, 0);
}

void UIStartUp::LateUpdate() { Report(); }

// A screen nobody sees is read from the log. While the bar shows, it counts in tenths and the
// figures that move with it (sizes, speed) ride along without making lines of their own, so a
// download logs about ten lines rather than one per frame.
void UIStartUp::Report() {
  if (WindowShows()) return;
  const std::string version = TextOf("Top/textVersion");
  // The version is tracked apart from the rest, so a change of it logs one line without repeating
  // the tip or bar.
  if (version != reportedVersion_) {
    reportedVersion_ = version;
    if (!version.empty()) engine::Log::Info("[UIStartUp] " + version);
  }

  engine::Transform* p = panel.Get();
  engine::Transform* popAt = p ? p->Find("Pop") : nullptr;
  if (popAt && popAt->gameObject()->activeSelf()) {
    const std::string content = TextOf("Pop/Center/textContext");
    // The prefix keeps a pop-up apart from a plain line with the same words, so opening or closing
    // it counts as a change.
    const std::string state = "pop\n" + content;
    if (state != reportedState_) {
      reportedState_ = state;
      engine::Log::Info("[UIStartUp] pop-up: " + content);
    }
    // The lines behind an open pop-up are not reported; they are compared again once it closes.
    return;
  }

  const std::string tip = TextOf("Bottom/textTip");
  std::string line;
  for (const std::string& part : {tip, TextOf("Bottom/textInfo"), TextOf("Bottom/textPercent")}) {
    if (part.empty()) continue;
    if (!line.empty()) line += ' ';
    line += part;
  }
  // Without the bar every part counts, so any changed text makes a line.
  std::string state = line;
  engine::Transform* bar = progress.Get();
  if (bar && bar->gameObject()->activeSelf()) {
    engine::Image* image = progressBar.Get();
    const std::string cells = BarCells(image ? image->fillAmount() : 0);
    line += (line.empty() ? "" : " ") + cells;
    // With the bar showing, only the tip and the cells count: going from 0.31 to 0.39 keeps three
    // cells and logs nothing, while 0.42 fills a fourth and logs the line with its current
    // figures.
    state = "bar\n" + tip + "\n" + cells;
  }
  if (state == reportedState_) return;
  // Stored even when the line is empty, so the same text shown again after a blank screen is
  // logged again.
  reportedState_ = state;
  if (!line.empty()) engine::Log::Info("[UIStartUp] " + line);
}

void UIStartUp::OnDestroy() {
  // A newer screen may have taken the place already; an older one going away must not clear it.
  if (MainScreen().Get() == this) MainScreen() = {};
  gameManager = {};
  progress = {};
  progressBar = {};
}

engine::Text* UIStartUp::TextAt(const std::string& path) const {
  engine::Transform* p = panel.Get();
  engine::Transform* at = p ? p->Find(path) : nullptr;
  return at ? at->gameObject()->GetComponent<engine::Text>() : nullptr;
}

std::string UIStartUp::TextOf(const std::string& path) const {
  engine::Text* t = TextAt(path);
  return t ? t->text() : std::string();
}

void UIStartUp::SetVersionText(const std::string& verstr) {
  if (auto* t = TextAt("Top/textVersion")) t->SetText(verstr);
}
void UIStartUp::SetTipText(const std::string& tip) {
  if (auto* t = TextAt("Bottom/textTip")) t->SetText(tip);
}
void UIStartUp::SetPercentText(const std::string& content) {
  if (auto* t = TextAt("Bottom/textPercent")) t->SetText(content);
}
void UIStartUp::SetInfoText(const std::string& content) {
  if (auto* t = TextAt("Bottom/textInfo")) t->SetText(content);
}

void UIStartUp::SetLoadProgress(bool show, float value) {
  engine::Transform* bar = progress.Get();
  if (!show) {
    if (bar && bar->gameObject()->activeSelf()) bar->gameObject()->SetActive(false);
    return;
  }
  if (bar && !bar->gameObject()->activeSelf()) bar->gameObject()->SetActive(true);
  // The argument order matters: std::max returns its first argument when the comparison is false,
  // as it is with NaN. Swapped, NaN would become the minimum and empty the bar.
  value = std::max(value, 0.000001f);  // NaN stays NaN
  if (std::isnan(value)) return;
  if (engine::Image* image = progressBar.Get()) image->SetFillAmount(value);
}

// cfg is only read during the call, while rightCall is kept by the button until the next pop-up
// replaces it. Types other than 0, 1 and 3 behave like 2.
void UIStartUp::SetPop(bool show, int type, const std::string& content,
                       const VersionSpace::VersionConfig* cfg, std::function<void()> rightCall) {
  engine::Transform* p = panel.Get();
  engine::Transform* popAt = p ? p->Find("Pop") : nullptr;
  if (!popAt) return;
  engine::GameObject* pop = popAt->gameObject();
  if (!show) {
    pop->SetActive(false);
    return;
  }
  pop->SetActive(true);
  if (auto* switcher = pop->GetComponent<IStatus>()) switcher->SetStatus(type);

  engine::Transform* center = popAt->Find("Center");
  if (!center) return;
  SetText(center->Find("textContext"), content);

  if (engine::Transform* quit = center->Find("btnQuit")) {
    if (type == 3) {
      quit->gameObject()->SetActive(false);
    } else {
      // Switched on explicitly, as an earlier pop-up of type 3 may have hidden it.
      quit->gameObject()->SetActive(true);
      if (auto* button = quit->gameObject()->GetComponent<engine::Button>()) {
        button->onClick().RemoveAllListeners();
        button->onClick().AddListener([] { engine::Application::Quit(); });
      }
    }
  }

  const std::string right = type == 0 ? "btnRetry" : type == 1 ? "btnFlow" : "btnGo";
  if (engine::Transform* at = center->Find(right)) {
    if (auto* button = at->gameObject()->GetComponent<engine::Button>()) {
      // Without this the listeners of earlier pop-ups would run too, and one click would start
      // several retries.
      button->onClick().RemoveAllListeners();
      engine::Handle<engine::GameObject> popHandle(pop);
      button->onClick().AddListener([popHandle, call = std::move(rightCall)] {
        // Hidden before the call, because the call may open the pop-up again, as a retry does
        // while the network is still down; hiding afterwards would close the new question.
        if (engine::GameObject* shown = popHandle.Get()) shown->SetActive(false);
        if (call) call();
      });
    }
  }

  if (cfg) {
    // Tip 12 labels the quit button; 13, 14 and 15 label retry, flow and go. Type 3, for instance,
    // writes tip 15 to "btnGo/Text". Without cfg the labels stay as they are.
    SetText(center->Find("btnQuit/Text"), Tip(*cfg, 12));
    SetText(center->Find(right + "/Text"), Tip(*cfg, type == 0 ? 13 : type == 1 ? 14 : 15));
  }
}

GS_REGISTRATION {
  engine::reflect::ClassBuilder<UIStartUp>("UIStartUp")
      .Module("LuaFramework")
      .Hidden()
      .Doc(
          "The start-up screen: version, tips, progress and a pop-up, driven by the version "
          "controller");
}

}  // namespace LuaFramework
