// The program's built-in pictures (JPEG files carried as RCDATA resources).
#pragma once

#include "base/image.h"

namespace tessary::pipeline {

// Decodes the built-in JPEG picture with resource id; throws Error when the program does not carry it.
Image load_built_in_picture(int id);

}  // namespace tessary::pipeline
