#include "render/tables.h"

// Stop colours: channels 0, 1 and 3 only; all other values are zero.
const ArtGradientStop kGradientStops[kStopCount] = {
    {0.0, {0x7FFF, 0, 0, 0x7FFF}},
    {0.5, {0, 0, 0, 0x1000}},
    {1.0, {0, 0x7FFF, 0, 0x7FFF}},
};
