// Stored preferences: string, float and int values by key, kept in one file in the persistent
// folder and replaced atomically (written to a temporary name, then renamed), so a kill at
// any moment leaves the old file or the new one.
#pragma once

#include <string>
#include <string_view>

namespace engine {

class PlayerPrefs {
 public:
  static void SetString(const std::string& key, const std::string& value);
  static std::string GetString(const std::string& key, const std::string& defaultValue = "");
  static void SetInt(const std::string& key, int value);
  static int GetInt(const std::string& key, int defaultValue = 0);
  static void SetFloat(const std::string& key, float value);
  static float GetFloat(const std::string& key, float defaultValue = 0.0f);
  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();
  // Writes the file now when something changed (the frame loop also does, once per frame).
  static void Save();

  // The file: persistentDataPath + "/prefs.json" unless set. Changing it reloads.
  static std::string FilePath();
  static void Reset();  // forget the loaded values (tests)
};

}  // namespace engine
