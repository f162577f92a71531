// What the settings ask to hear from the display: the stats' frame times,
// and PSP_EXIT_AFTER's count of vblank waits.
#pragma once

namespace psp {

struct Settings;

// Listens to the display as the settings ask. At start, before the
// program's main thread runs.
void listen_as_set(const Settings &s);

}  // namespace psp
