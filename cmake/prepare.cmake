# bmptable-prepare, the companion that makes BASE.BMP from any picture and
# explains a bitmap with --check. It reads the headers with the converter's
# own header stage, so the two programs never disagree about a bitmap.
add_executable(bmptable-prepare
  src/prepare/main.cpp
  src/prepare/check.cpp
  src/prepare/preview.cpp
)
target_link_libraries(bmptable-prepare PRIVATE bmptable_converter)
