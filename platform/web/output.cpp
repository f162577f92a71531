// The stand-in's text outputs in the browser: standard error and the call
// trace both go to the page, below the canvas. The page has no files: the
// settings refuse a screenshot, so the ending's never writes one.
#include <emscripten.h>

#include <cerrno>

#include "platform/host/output.h"
#include "platform/host/screenshot.h"
#include "platform/host/whole_file.h"
#include "platform/model/trace.h"
#include "platform/web/page.h"

namespace psp {

bool say(const std::string &line) {
    web::page_error_line("gradientdemo: " + line);
    return true;
}

const char *not_a_file(const std::string &) { return "the page has no files"; }

bool trace_open(const std::string &where, std::string &why) {
    if (where != "-") {
        why = "the page has no files";
        return false;
    }
    trace_to(web::page_trace);
    return true;
}

bool trace_finish() { return true; }

// The page's lines never wait for a reader.
void outputs_exiting() {}

std::string shown_path(const std::string &path) { return trace_format(Str{path.c_str()}); }

// Nor does the page create a trace file a refused start would remove.
void trace_withdraw() {}

int write_png(const std::string &, const uint8_t *, int, int, bool) { return ENOSYS; }
std::string write_target(const std::string &path) { return path; }
bool same_file(const std::string &, const std::string &) { return false; }
void abandon_png() {}

}  // namespace psp
