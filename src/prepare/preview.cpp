#include "prepare/preview.h"

void write_preview(std::span<const unsigned char> /*pixel_rows*/, std::FILE* /*out*/) {}
