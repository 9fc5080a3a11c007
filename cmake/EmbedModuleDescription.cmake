# cmake -DINPUT=<xml> -DOUTPUT=<cxx> -P EmbedModuleDescription.cmake
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){16})" "\\1\n  " bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
"// Generated from ${INPUT}; do not edit.
extern const char XMLModuleDescription[];
const char XMLModuleDescription[] = {
  ${bytes}'\\0'
};
const char* GetXMLModuleDescription()
{
  return XMLModuleDescription;
}
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
