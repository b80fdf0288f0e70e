# Writes OUTPUT, a C++ source holding the bytes of INPUT as `embeddedModule`.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
if(size EQUAL 0)
  set(bytes "0")
else()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
endif()
file(WRITE "${OUTPUT}.tmp"
  "#include \"app/embedded_song.h\"\n"
  "namespace xm {\n"
  "const uint8_t embeddedModule[] = {${bytes}};\n"
  "const int32_t embeddedModuleSize = ${size};\n"
  "}  // namespace xm\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
