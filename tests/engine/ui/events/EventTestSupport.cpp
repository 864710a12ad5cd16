/*
 * Gives the test recorders one shared log: their handlers append "object:event" strings in the
 * order they run, and Only() picks entries out by event name. The log is a function-local static,
 * so entries outlive the objects that wrote them and last until the fixture's SetUp clears them.
 */
#include "engine/ui/events/EventTestSupport.h"

#include <sstream>
#include <stdexcept>

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"

namespace evtest {

std::vector<std::string>& Events() {
  static std::vector<std::string> log;
  return log;
}

std::vector<std::string> Only(const std::string& events) {
  std::vector<std::string> wanted;
  std::stringstream ss(events);
  for (std::string w; std::getline(ss, w, ',');) wanted.push_back(w);
  std::vector<std::string> out;
  for (const std::string& e : Events()) {
    // Cuts at the first colon, so "Button:down" is matched as "down"; object names must therefore
    // hold no colon themselves.
    std::string ev = e.substr(e.find(':') + 1);
    for (const std::string& w : wanted)
      if (ev == w) out.push_back(e);
  }
  return out;
}

void PressRecorder::OnPointerDown(engine::PointerEventData& e) {
  // Noted before the switch, because Throw leaves the function and DestroyNow destroys the object
  // whose name the note reads.
  Note("down", e);
  switch (onDown) {
    case OnDown::Nothing: break;
    case OnDown::Throw: throw std::runtime_error("boom");
    case OnDown::DestroyNow: engine::Object::DestroyImmediate(gameObject()); break;
    case OnDown::DestroyLater: engine::Object::Destroy(gameObject()); break;
  }
}

void PressRecorder::Note(const char* what, engine::PointerEventData&) {
  Events().push_back(gameObject()->GetName() + ":" + what);
}

void DragRecorder::Note(const char* what) {
  Events().push_back(gameObject()->GetName() + ":" + what);
}

void SelectRecorder::OnSelect(engine::BaseEventData&) {
  // Logged before the nested selection, so this "select" precedes whatever that call logs.
  Note("select");
  if (selectOnSelect) engine::EventSystem::current()->SetSelectedGameObject(selectOnSelect);
}

void SelectRecorder::Note(const char* what) {
  Events().push_back(gameObject()->GetName() + ":" + what);
}

GS_REGISTRATION {
  engine::reflect::ClassBuilder<PressRecorder>("PressRecorder").Base<engine::Component>().Hidden();
  engine::reflect::ClassBuilder<DragRecorder>("DragRecorder").Base<engine::Component>().Hidden();
  engine::reflect::ClassBuilder<SelectRecorder>("SelectRecorder")
      .Base<engine::Component>()
      .Hidden();
}

}  // namespace evtest
