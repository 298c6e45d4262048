// Resource ids of the pictures every program of the project carries (the resource script puts them in; the
// window, the batch tool and the benchmark load them). The resource compiler reads this file too: macros only.
#pragma once

#define IDI_TESSARY 1
#define IDR_PLACEHOLDER 101
#define IDR_FOOTER 102
#define IDR_BRAND_BADGE 103
#define IDR_CERTIFIED_BADGE 104
// The badges drawn for the higher definitions: twice and three times the size, sharp, not enlarged.
#define IDR_BRAND_BADGE_2X 105
#define IDR_CERTIFIED_BADGE_2X 106
#define IDR_BRAND_BADGE_3X 107
#define IDR_CERTIFIED_BADGE_3X 108
