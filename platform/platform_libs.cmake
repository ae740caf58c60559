# Libraries of the graphics platform layer: Xlib windows, cairo drawing, pango text, PNG images.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TESSARO_GFX REQUIRED IMPORTED_TARGET x11 xext xcursor cairo pangocairo libpng)
target_link_libraries(tessaro_platform PUBLIC PkgConfig::TESSARO_GFX)
