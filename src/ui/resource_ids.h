// Resource identifiers shared by the program's resource script and the code that loads them.
#pragma once

#define IDI_TESSARY 1
#define IDR_PLACEHOLDER 101
#define IDR_FOOTER 102
#define IDR_BRAND_BADGE 103
#define IDR_CERTIFIED_BADGE 104
#define IDD_OPEN_PREVIEW 200
#define IDC_OPEN_PREVIEW 201
#define IDC_OPEN_STANDARD 1119 /* stc32: where the open dialog puts its own controls */
