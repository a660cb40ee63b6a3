# Writes OUT, the build's id (replay/build_id.hpp): a hash of every file listed in LIST (paths
# relative to ROOT), their names and their bytes. The file is rewritten only when the id changes.
file(STRINGS ${LIST} files)
set(all "")
foreach(f ${files})
  file(SHA256 ${ROOT}/${f} h)
  string(APPEND all "${f} ${h}\n")
endforeach()
string(SHA256 id "${all}")
string(SUBSTRING ${id} 0 16 id)
set(text "// Made by replay/build_id.cmake from the game's sources.\n#include \"replay/build_id.hpp\"\n\nnamespace tf {\n\nconst char* build_id() {\n  return \"${id}\";\n}\n\n}  // namespace tf\n")
file(WRITE ${OUT}.new "${text}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
