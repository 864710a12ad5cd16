// Small text helpers shared by the engine, the shell and the tools.
#pragma once

#include <string>

namespace engine {

// ASCII letters in lower case, other bytes unchanged (bundle names, folder names): the same
// result whatever the process locale, so the content build and the client always agree.
inline std::string AsciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace engine
