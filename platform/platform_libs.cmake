# Libraries of the graphics platform layer: Xlib windows, cairo drawing, pango text, PNG images
# (and zlib's CRC-32 for their header chunks).
find_package(PkgConfig REQUIRED)
pkg_check_modules(TESSARO_GFX REQUIRED IMPORTED_TARGET x11 xext xcursor cairo pangocairo libpng zlib)
target_link_libraries(tessaro_platform PUBLIC PkgConfig::TESSARO_GFX)
