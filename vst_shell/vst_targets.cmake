# The plug-in libraries: "Tessaro.so" (the instrument) and "Tessaro FX.so" (the effect). Both are
# the same code, told apart at run time by the library's file name, so the library is linked once
# and copied under the second name (a copy, not a link: the loader takes a hard-linked or
# symbolically linked file for the one already loaded, and the name would no longer tell).
#
# The project's static layers are linked in and only the three entry points are exported (version
# script); --exclude-libs hides what the static archives bring, and -Bsymbolic binds every reference
# inside the library to its own definitions, so two plug-ins in one host, or a host holding the same
# libraries, never bind to each other's code or share its static state. The system libraries
# (libstdc++, Boost.Serialization, X11, cairo, pango) are linked as shared libraries: only C types
# cross the plug-in interface, and the sanitizer builds need the shared C++ runtime to see every
# allocation. Only the libraries the plug-in calls are recorded as needed: the audio and MIDI
# device libraries stay out (the host is the device), so a host never loads JACK or ALSA for it.
# The copy keeps no debug information, which would only make the build larger.
set(tessaro_vst_dir ${CMAKE_BINARY_DIR}/vst)
add_library(tessaro_vst_instrument MODULE ${CMAKE_SOURCE_DIR}/vst_shell/vst_plugin_entry.cpp)
target_link_libraries(tessaro_vst_instrument PRIVATE tessaro_vst_shell)
set_target_properties(tessaro_vst_instrument PROPERTIES
  PREFIX ""
  SUFFIX ".so"
  OUTPUT_NAME "Tessaro"
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  LIBRARY_OUTPUT_DIRECTORY ${tessaro_vst_dir}
  LINK_DEPENDS ${CMAKE_SOURCE_DIR}/vst_shell/exports.map)
target_link_options(tessaro_vst_instrument PRIVATE
  -Wl,--as-needed
  -Wl,--version-script=${CMAKE_SOURCE_DIR}/vst_shell/exports.map
  -Wl,--exclude-libs,ALL
  -Wl,-Bsymbolic
  -Wl,--strip-debug)
if(NOT TESSARO_SANITIZE AND NOT TESSARO_TSAN)
  target_link_options(tessaro_vst_instrument PRIVATE -Wl,--no-undefined)
endif()

add_custom_command(OUTPUT "${tessaro_vst_dir}/Tessaro FX.so"
  COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:tessaro_vst_instrument>" "${tessaro_vst_dir}/Tessaro FX.so"
  DEPENDS tessaro_vst_instrument
  VERBATIM)
add_custom_target(tessaro_vst_effect ALL DEPENDS "${tessaro_vst_dir}/Tessaro FX.so")
