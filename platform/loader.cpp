/*
 * Takes a program from its settings to its end. take_settings comes first, as it opens the trace
 * that trace_module_loaded writes to; run_main then turns the calling thread into the console's
 * main thread and does not come back.
 */
#include "platform/loader.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "console/psp.h"
#include "platform/host/ending.h"
#include "platform/host/output.h"
#include "platform/host/settings.h"
#include "platform/model/kernel.h"
#include "platform/model/trace.h"

namespace psp {

namespace {

constexpr int kMainPriority = 32;

}  // namespace

std::string module_name() {
    // The name may fill its array with no ending zero, so strnlen bounds the read.
    return std::string(module_info.name, strnlen(module_info.name, sizeof module_info.name));
}

std::string module_version() {
    return std::to_string(module_info.version[0]) + "." + std::to_string(module_info.version[1]);
}

const Settings *take_settings(const std::map<std::string, std::string> &flags,
                              const std::function<const char *(const char *)> &environment, std::string &error) {
    std::optional<Settings> parsed = parse_settings(flags, environment, error);
    if (!parsed)
        return nullptr;
    // Stored before the trace is opened, so the settings stay set even when that fails and nullptr
    // is returned.
    set_settings(*parsed);
    // The caller's pointer must outlive parsed, which ends with this call.
    const Settings &s = settings();
    std::string why;
    if (s.trace.empty() || trace_open(s.trace, why))
        return &s;
    error = refused("PSP_TRACE", s.trace, Refusal{"- or a file that can be written", ": " + why});
    return nullptr;
}

void trace_module_loaded() {
    if (!trace_enabled())
        return;
    char line[160];
    snprintf(line, sizeof line, "system module \"%s\" version %s attributes 0x%04x", module_name().c_str(),
             module_version().c_str(), module_info.attribute);
    trace_write(line);
    snprintf(line, sizeof line, "system main thread \"user_main\" attributes 0x%08x", sce_newlib_attribute);
    trace_write(line);
}

void run_main(int (*program_main)()) {
    kernel_adopt_thread("user_main", sce_newlib_attribute, kMainPriority);
    program_main();
    // Reached when main returns; it must not return itself, since run_main is declared noreturn.
    system_exit();
}

}  // namespace psp
