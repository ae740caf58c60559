# System libraries of the audio and MIDI drivers: JACK and ALSA.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TESSARO_DRIVER_LIBS REQUIRED IMPORTED_TARGET jack alsa)
target_link_libraries(tessaro_platform PUBLIC PkgConfig::TESSARO_DRIVER_LIBS)
