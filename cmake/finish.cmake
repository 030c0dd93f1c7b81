# bmptable-finish, the companion that turns the BASE.C bmptable writes into a
# C file that compiles as it is. The page runs it too, built by Emscripten
# (cmake/wasm.cmake).

# Writing a file whole or not at all, by the platform's replacement: the
# companions' output files.
add_library(bmptable_whole_file STATIC src/prepare/write_bitmap.cpp)
target_link_libraries(bmptable_whole_file PUBLIC bmptable_converter PRIVATE bmptable_checked_options)

add_executable(bmptable-finish src/finish/main.cpp src/finish/finish.cpp)
target_link_libraries(bmptable-finish PRIVATE bmptable_whole_file bmptable_checked_options)
target_compile_definitions(bmptable-finish PRIVATE BMPTABLE_VERSION="${PROJECT_VERSION}")
