// Resource identifiers shared by the program's resource script and the window code that loads them.
#pragma once

#include "product/built_in_ids.h"

#define IDD_OPEN_PREVIEW 200
#define IDC_OPEN_PREVIEW 201
#define IDC_OPEN_STANDARD 1119 /* stc32: where the open dialog puts its own controls */
