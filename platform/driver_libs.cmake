# System libraries of the audio and MIDI drivers: JACK and ALSA.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TESSARO_DRIVER_LIBS REQUIRED IMPORTED_TARGET jack alsa)
target_link_libraries(tessaro_platform PUBLIC PkgConfig::TESSARO_DRIVER_LIBS)
# The drivers, and the standalone program's use of them, stay objects of their own outside the
# layers' batches, so that a binary that never calls them (the plug-in build, whose host is the
# device) links neither them nor their libraries.
foreach(src audio_alsa audio_jack audio_jack_client audio_system_list midi_alsa midi_jack midi_system)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/platform/${src}.cpp TARGET_DIRECTORY tessaro_platform
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endforeach()
set_source_files_properties(${CMAKE_SOURCE_DIR}/app/instance_platform_standalone.cpp TARGET_DIRECTORY tessaro_app
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
foreach(src gui_application gui_platform)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/gui/main/${src}.cpp TARGET_DIRECTORY tessaro_gui_main
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endforeach()
