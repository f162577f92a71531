// Recording in a build without FFmpeg: PSP_RECORD is refused at start.
#include "platform/record/record.h"

namespace psp {

bool record_open(const std::string &, bool, std::string &error, int &status) {
    error = "PSP_RECORD must be unset: this build cannot record";
    status = 2;
    return false;
}

void record_make_room() {}
void record_image(const uint8_t *, int64_t) {}
void record_discard() {}
void record_abandon() {}
bool record_finish() { return true; }

}  // namespace psp
