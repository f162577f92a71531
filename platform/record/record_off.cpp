// Recording in a build without FFmpeg: PSP_RECORD is refused at start.
#include "platform/record/record.h"

namespace psp {

bool record_open(const std::string &, bool, std::string &why) {
    why = "unset: this build cannot record";
    return false;
}

void record_make_room() {}
void record_image(const uint8_t *, int64_t) {}
void record_discard() {}
bool record_finish() { return true; }

}  // namespace psp
