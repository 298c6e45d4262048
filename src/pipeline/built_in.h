// The program's built-in pictures (JPEG files carried as RCDATA resources).
#pragma once

#include "pixels/image.h"

namespace tessary::pipeline {

// Decodes the built-in JPEG picture with resource id; throws Error when the program does not carry it.
Image load_built_in_picture(int id);

// The resource ids of the badges drawn for a scale (1 to 3; 1 for any other).
int certified_badge_id(int scale);
int brand_badge_id(int scale);

}  // namespace tessary::pipeline
