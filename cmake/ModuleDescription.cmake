# Embeds a module tool's XML description, byte for byte, into the tool.
#
#   suite_add_module_description(<target> <xml file>)
#
# generates a source that defines
#   extern const char XMLModuleDescription[];   (NUL-terminated)
#   const char* GetXMLModuleDescription();
# and adds it to <target>. The XML file is the single source of truth: the
# command line is built from the same text at run time.
set(SUITE_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedModuleDescription.cmake)

function(suite_add_module_description target xml)
  get_filename_component(xml_abs ${xml} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}XMLModuleDescription.cxx)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${xml_abs} -DOUTPUT=${out} -P ${SUITE_EMBED_SCRIPT}
    DEPENDS ${xml_abs} ${SUITE_EMBED_SCRIPT}
    COMMENT "Embedding module description ${xml}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
