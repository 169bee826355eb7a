# The floor the start-up figures are compared with: gtkmm alone, no application library.
add_executable(startup_floor ${CMAKE_CURRENT_SOURCE_DIR}/startup_floor.cc)
target_link_libraries(startup_floor PRIVATE PkgConfig::GTKMM)
set_target_properties(startup_floor PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_compile_definitions(startup_bench PRIVATE KV_BENCH_DIR="${CMAKE_CURRENT_BINARY_DIR}")
add_dependencies(startup_bench startup_floor brenlo fake-platform)
