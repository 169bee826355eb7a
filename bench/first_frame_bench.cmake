# Watches the X server for the window; runs the real program.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
target_link_libraries(first_frame_bench PRIVATE PkgConfig::X11)
add_dependencies(first_frame_bench brenlo)
