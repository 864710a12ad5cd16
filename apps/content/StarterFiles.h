// The starter project's files, built into the content tool from apps/content/starter.
#pragma once

#include <string_view>
#include <vector>

struct StarterFile {
  std::string_view path;   // relative to the project root, '/'-separated
  std::string_view bytes;  // "@NAME@" stands for the project's name
};

const std::vector<StarterFile>& StarterFiles();
