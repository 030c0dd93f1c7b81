# bmptable-finish, the companion that turns the BASE.C bmptable writes into a
# C file that compiles as it is. The page runs it too, built by Emscripten
# (cmake/wasm.cmake).

add_executable(bmptable-finish src/finish/main.cpp src/finish/finish.cpp)
target_link_libraries(bmptable-finish PRIVATE bmptable_whole_file bmptable_checked_options)
target_compile_definitions(bmptable-finish PRIVATE BMPTABLE_VERSION="${PROJECT_VERSION}")
