// The program's side of the recording: loads the module when a recording is
// asked for.
#include <atomic>

#include "platform/host/modules.h"
#include "platform/host/settings.h"
#include "platform/model/trace.h"
#include "platform/record/record.h"

namespace psp {

namespace {
// Null until record_open succeeds and never reset, so the functions below can be called whether or
// not a recording was opened. Atomic because record_abandon may read it in a signal handler.
std::atomic<const RecordCode *> g_code{nullptr};
}  // namespace

bool record_open(const std::string &path, int scale, bool keep_every_image, std::string &error, int &status) {
    std::string why;
    // Stands for a file that cannot be written too; only running out of memory changes it after
    // the module has loaded.
    status = 2;
    ModuleFailure failure = ModuleFailure::Missing;
    // The module's run-time packages come from the build (tools/packages.list).
    auto code = (const RecordCode *)load_module("record", kRecordSymbol, sizeof(RecordCode), GD_RECORD_PACKAGES, why,
                                                failure);
    if (!code) {
        error = "cannot record to " + trace_format(Str{path.c_str()}) + ": " + why;
        status = failure == ModuleFailure::Failed ? 1 : 2;
        return false;
    }
    bool out_of_memory = false;
    if (!code->open(path, scale, keep_every_image, why, out_of_memory)) {
        if (out_of_memory) {
            error = "stopped: out of memory";
            status = 1;
        } else {
            error = refused("PSP_RECORD", path, Refusal{"a file that can be written", " (" + why + ")"});
        }
        return false;
    }
    // Set only once open has succeeded: after a failed open, discard, abandon and finish do
    // nothing.
    g_code = code;
    return true;
}

// g_code stays set, so a later record_finish still reaches the module, which finds the recording
// closed and returns true.
void record_discard() {
    if (const RecordCode *code = g_code)
        code->discard();
}

void record_abandon() {
    if (const RecordCode *code = g_code)
        code->abandon();
}

bool record_finish() {
    const RecordCode *code = g_code;
    return code == nullptr || code->finish();
}

}  // namespace psp
