#include "platform/host/listeners.h"

#include "platform/host/ending.h"
#include "platform/host/settings.h"
#include "platform/host/stats.h"
#include "platform/model/display.h"

namespace psp {

namespace {

// PSP_EXIT_AFTER: the exit request at the N-th vblank wait.
class ExitCounter : public DisplayListener {
public:
    explicit ExitCounter(long after) : after_(after) {}
    void vblank_passed(long wait) override {
        if (wait == after_)
            request_exit("PSP_EXIT_AFTER");
    }

private:
    long after_;
};

}  // namespace

void listen_as_set(const Settings &s) {
    if (s.stats)
        stats_listen();
    // Lives as long as the process: the display may still call it as the
    // process exits.
    if (s.exit_after > 0)
        display_listen(new ExitCounter(s.exit_after));
}

}  // namespace psp
