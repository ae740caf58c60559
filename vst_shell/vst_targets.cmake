# The plug-in libraries: "Tessaro.so" (the instrument) and "Tessaro FX.so" (the effect), the same
# code told apart by the library's file name. The project's libraries are linked in statically and
# only the three entry points are exported, so that two plug-ins in one host, or a host that uses the
# same libraries, never bind to each other's symbols.
set(tessaro_vst_names "Tessaro" "Tessaro FX")
set(tessaro_vst_targets tessaro_vst_instrument tessaro_vst_effect)
foreach(i RANGE 1)
  list(GET tessaro_vst_targets ${i} target)
  list(GET tessaro_vst_names ${i} name)
  add_library(${target} MODULE ${CMAKE_SOURCE_DIR}/vst_shell/vst_plugin_entry.cpp)
  target_link_libraries(${target} PRIVATE tessaro_vst_shell)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    SUFFIX ".so"
    OUTPUT_NAME "${name}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/vst
    LINK_DEPENDS ${CMAKE_SOURCE_DIR}/vst_shell/exports.map)
  target_link_options(${target} PRIVATE
    -Wl,--version-script=${CMAKE_SOURCE_DIR}/vst_shell/exports.map
    -Wl,--exclude-libs,ALL
    -Wl,-Bsymbolic
    -Wl,--no-undefined)
endforeach()
