# Writes OUT, a C++ file defining kStarterFiles: every file under DIR (path relative to DIR,
# bytes), so `gameshell-content new` needs no files beside the program.
file(GLOB_RECURSE files RELATIVE "${DIR}" "${DIR}/*")
list(SORT files)
set(body "")
set(table "")
set(n 0)
foreach(f IN LISTS files)
  file(READ "${DIR}/${f}" hex HEX)
  string(LENGTH "${hex}" hexLen)
  math(EXPR size "${hexLen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND body "const char kFile${n}[] = {${bytes} 0};\n")
  string(APPEND table "    {\"${f}\", std::string_view(kFile${n}, ${size})},\n")
  math(EXPR n "${n} + 1")
endforeach()
file(WRITE "${OUT}.tmp"
     "// Generated from apps/content/starter by EmbedFolder.cmake.\n"
     "#include \"StarterFiles.h\"\n\nnamespace {\n${body}}  // namespace\n\n"
     "const std::vector<StarterFile>& StarterFiles() {\n"
     "  static const std::vector<StarterFile> files = {\n${table}  };\n  return files;\n}\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
