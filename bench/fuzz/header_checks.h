// Every kind's header check, for the picture_headers target: each is declared in its kind's header.
#pragma once

#include "decode/kinds/bmp.h"
#include "decode/kinds/gif.h"
#include "decode/kinds/heic.h"
#include "decode/kinds/icon.h"
#include "decode/kinds/png.h"
#include "decode/kinds/tiff.h"
#include "decode/kinds/webp.h"
