/*
 * Keeps preferences in an in-memory map that is filled from a JSON file on first use and written
 * back only when something changed. Reads and changes call Load first, so the map holds the file's
 * keys before any change marks it dirty. Save relies on this: it rewrites the whole file from the
 * map. A key has one value of one type, and storing another type replaces it.
 */
#include "engine/runtime/PlayerPrefs.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <variant>

#include "engine/reflect/Bind.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Files.h"
#include "engine/runtime/Log.h"

namespace engine {

namespace {

using PrefValue = std::variant<std::string, int, float>;

// loaded means a read was tried, not that it succeeded; dirty means the map has changes that Save
// has not yet written.
struct PrefsState {
  std::map<std::string, PrefValue> values;
  std::string path;
  bool loaded = false;
  bool dirty = false;
};

PrefsState& State() {
  static PrefsState s;
  return s;
}

// The file: {"ints":{...},"floats":{...},"strings":{...}}; one type per key.
void Load() {
  PrefsState& s = State();
  if (s.loaded) return;
  // Set before reading, so a missing or damaged file is tried once and then counts as empty, and
  // the warning below is not repeated on each access.
  s.loaded = true;
  s.values.clear();
  Result<std::string> read = ReadFileBytes(PlayerPrefs::FilePath());
  if (!read) return;
  const std::string& text = *read;
  rapidjson::Document doc;
  doc.Parse(text.c_str(), text.size());
  if (doc.HasParseError() || !doc.IsObject()) {
    Log::Warning("PlayerPrefs: the preferences file is damaged and was ignored: " +
                 PlayerPrefs::FilePath());
    return;
  }
  // A section that is missing or is no object is skipped and the others still load. Should a key
  // stand in several sections, the last one read wins: ints, then floats, then strings.
  auto section = [&](const char* name, auto fn) {
    auto it = doc.FindMember(name);
    if (it == doc.MemberEnd() || !it->value.IsObject()) return;
    for (auto& m : it->value.GetObject())
      fn(std::string(m.name.GetString(), m.name.GetStringLength()), m.value);
  };
  // IsInt also checks the range: 3000000000 does not fit an int, so that entry is dropped.
  section("ints", [&](std::string k, const rapidjson::Value& v) {
    if (v.IsInt()) s.values[k] = v.GetInt();
  });
  // Accepts whole numbers too, so a hand-written 3 loads as 3.0f.
  section("floats", [&](std::string k, const rapidjson::Value& v) {
    if (v.IsNumber()) s.values[k] = static_cast<float>(v.GetDouble());
  });
  section("strings", [&](std::string k, const rapidjson::Value& v) {
    if (v.IsString()) s.values[k] = std::string(v.GetString(), v.GetStringLength());
  });
}

void Set(const std::string& key, PrefValue v) {
  Load();
  PrefsState& s = State();
  auto it = s.values.find(key);
  // Variants are equal only when both type and value match. Storing int 1 over int 1 leaves the
  // file alone, but float 1 over int 1 changes the type and marks the map dirty.
  if (it != s.values.end() && it->second == v) return;
  s.values[key] = std::move(v);
  s.dirty = true;
}

// No conversion between types: with int 5 stored, asking for a float returns def, not 5.0.
template <class T>
T Get(const std::string& key, T def) {
  Load();
  PrefsState& s = State();
  auto it = s.values.find(key);
  if (it == s.values.end()) return def;
  if (auto p = std::get_if<T>(&it->second)) return *p;
  return def;
}

}  // namespace

void PlayerPrefs::SetString(const std::string& key, const std::string& value) { Set(key, value); }
std::string PlayerPrefs::GetString(const std::string& key, const std::string& def) {
  return Get<std::string>(key, def);
}
void PlayerPrefs::SetInt(const std::string& key, int value) { Set(key, value); }
int PlayerPrefs::GetInt(const std::string& key, int def) { return Get<int>(key, def); }
void PlayerPrefs::SetFloat(const std::string& key, float value) { Set(key, value); }
float PlayerPrefs::GetFloat(const std::string& key, float def) { return Get<float>(key, def); }

bool PlayerPrefs::HasKey(const std::string& key) {
  Load();
  return State().values.count(key) > 0;
}

void PlayerPrefs::DeleteKey(const std::string& key) {
  Load();
  // Removing an absent key changes nothing, so it causes no write.
  if (State().values.erase(key)) State().dirty = true;
}

void PlayerPrefs::DeleteAll() {
  Load();
  // Must be checked before the clear, which would hide whether there was anything to delete.
  if (!State().values.empty()) State().dirty = true;
  State().values.clear();
}

void PlayerPrefs::Save() {
  PrefsState& s = State();
  // Makes calling this every frame cheap. Changes go through Load first, so a dirty map is always
  // a loaded one.
  if (!s.dirty) return;
  rapidjson::StringBuffer buf;
  rapidjson::Writer<rapidjson::StringBuffer> w(buf);
  w.StartObject();
  // Walks the whole map once per section, and pick writes only the entries of its own type. All
  // three sections are written, even when empty.
  auto section = [&](const char* name, auto pick) {
    w.Key(name);
    w.StartObject();
    for (const auto& [k, v] : s.values) pick(k, v);
    w.EndObject();
  };
  section("ints", [&](const std::string& k, const PrefValue& v) {
    if (auto p = std::get_if<int>(&v)) w.Key(k.c_str(), k.size()), w.Int(*p);
  });
  section("floats", [&](const std::string& k, const PrefValue& v) {
    // A float widens to double exactly, so the narrowing in Load gives back the same float.
    if (auto p = std::get_if<float>(&v)) w.Key(k.c_str(), k.size()), w.Double(*p);
  });
  section("strings", [&](const std::string& k, const PrefValue& v) {
    if (auto p = std::get_if<std::string>(&v))
      w.Key(k.c_str(), k.size()), w.String(p->c_str(), p->size());
  });
  w.EndObject();

  namespace fs = std::filesystem;
  fs::path path = FilePath();
  std::error_code ec;
  // The error code overload keeps a failure from throwing; whether the save worked is judged by
  // the write below.
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  Result<void> saved = WriteFileAtomically(path, std::string_view(buf.GetString(), buf.GetSize()));
  if (!saved) {
    // dirty stays set, so the next Save tries again.
    Log::Error("PlayerPrefs: " + saved.error());
    return;
  }
  s.dirty = false;
}

std::string PlayerPrefs::FilePath() {
  PrefsState& s = State();
  return s.path.empty() ? Application::persistentDataPath() + "/prefs.json" : s.path;
}

// Unsaved changes are dropped, not written. The next access reads the file again, from the default
// path since the path is cleared too.
void PlayerPrefs::Reset() {
  PrefsState& s = State();
  s.values.clear();
  s.loaded = false;
  s.dirty = false;
  s.path.clear();
}

// The default values given here repeat those in the class declaration; change both together so
// that bound callers and C++ callers get the same result.
GS_REGISTRATION {
  reflect::ClassBuilder<PlayerPrefs>("PlayerPrefs")
      .Doc(
          "Stored preferences: strings, floats and ints by key, kept in one file that survives "
          "restarts")
      .Method("SetString", &PlayerPrefs::SetString, {"key", "value"})
      .Doc("Stores a string under key (written to the file by the end of the frame)")
      .Method("GetString", &PlayerPrefs::GetString, {"key", {"defaultValue", ""}})
      .Doc("The string stored under key, or defaultValue when none is (or the value is no string)")
      .Method("SetInt", &PlayerPrefs::SetInt, {"key", "value"})
      .Doc("Stores an int under key (written to the file by the end of the frame)")
      .Method("GetInt", &PlayerPrefs::GetInt, {"key", {"defaultValue", 0}})
      .Doc("The int stored under key, or defaultValue when none is (or the value is no int)")
      .Method("SetFloat", &PlayerPrefs::SetFloat, {"key", "value"})
      .Doc("Stores a float under key (written to the file by the end of the frame)")
      .Method("GetFloat", &PlayerPrefs::GetFloat, {"key", {"defaultValue", 0.0}})
      .Doc("The float stored under key, or defaultValue when none is (or the value is no float)")
      .Method("HasKey", &PlayerPrefs::HasKey, {"key"})
      .Doc("Whether a value is stored under key")
      .Method("DeleteKey", &PlayerPrefs::DeleteKey, {"key"})
      .Doc("Removes the value stored under key")
      .Method("DeleteAll", &PlayerPrefs::DeleteAll)
      .Doc("Removes every stored value")
      .Method("Save", &PlayerPrefs::Save)
      .Doc("Writes the file now when something changed");
}

}  // namespace engine
