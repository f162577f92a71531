// Start-up in the browser, as the desktop's (platform/host/startup.cpp) does
// it: read the settings (from the page's address), map video memory, read
// the module information record, create the main thread with the program's
// attribute word and call main on it. The page calls gd_start once its
// script has loaded, then runs the threads from its animation frames.
//
// The program is linked with --wrap=main, so that __real_main is its main.
#include <emscripten.h>
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/psp.h"
#include "platform/host/output.h"
#include "platform/host/settings.h"
#include "platform/host/system.h"
#include "platform/model/display.h"
#include "platform/model/kernel.h"
#include "platform/model/trace.h"
#include "platform/model/vram.h"
#include "platform/web/page.h"
#include "platform/web/threads.h"

extern "C" int __real_main(int argc, char **argv);

namespace psp {

namespace {

constexpr int kMainPriority = 32;

// The settings the page takes, by their flags' names: the others name
// files, the window or the terminal, which the page has not.
const char *const kPageSettings[] = {"exit-after", "vblank", "trace", "stats", "fail"};

// %XX and + as the address writes them.
std::string unescape(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && isxdigit((unsigned char)s[i + 1]) &&
                   isxdigit((unsigned char)s[i + 2])) {
            out += (char)std::stoi(s.substr(i + 1, 2), nullptr, 16);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The address's query ("exit-after=60&vblank=fast") as the flags of a
// command line. trace=1 shows the trace below the canvas, as --trace=- sends
// it to standard error, which the page shows there; trace=0 is no trace.
bool page_flags(const std::string &query, std::vector<std::string> &args, std::string &error) {
    args = {"gradientdemo"};
    for (size_t start = 0; start < query.size();) {
        size_t amp = query.find('&', start);
        std::string item = unescape(query.substr(start, amp == std::string::npos ? amp : amp - start));
        start = amp == std::string::npos ? query.size() : amp + 1;
        if (item.empty())
            continue;
        std::string name = item.substr(0, item.find('='));
        bool known = false;
        for (const char *s : kPageSettings)
            known = known || name == s;
        if (!known) {
            std::string list;
            for (const char *s : kPageSettings)
                list += std::string(list.empty() ? "" : ", ") + s;
            error = "unknown setting " + trace_format(Str{name.c_str()}) + " in the address: the page takes " + list;
            return false;
        }
        if (name == "trace" && item == "trace=1")
            item = "trace=-";
        else if (name == "trace" && item == "trace=0")
            item = "trace=";
        args.push_back("--" + item);
    }
    return true;
}

std::string module_name() {
    return std::string(module_info.name, strnlen(module_info.name, sizeof module_info.name));
}

void *user_main(void *) {
    kernel_adopt_thread("user_main", sce_newlib_attribute, kMainPriority);
    __real_main(0, nullptr);
    // Returning from main ends the program, as sceKernelExitGame does.
    system_exit();
}

}  // namespace

}  // namespace psp

// When memory runs out inside libart, on the thread drawing the frame: the
// program ends through the normal exit, with status 1.
extern "C" void art_out_of_memory(size_t) {
    psp::say("stopped: out of memory");
    psp::system_set_failed();
    psp::system_exit();
}

// Starts the program with the settings of the page's address. Returns 0, or
// the exit status of a program that cannot start (2 for a bad setting),
// having said why on the page.
extern "C" EMSCRIPTEN_KEEPALIVE int gd_start(const char *query) {
    using namespace psp;
    offer_displays({"page"});
    std::string error;
    std::vector<std::string> args;
    if (!page_flags(query, args, error)) {
        say(error);
        return 2;
    }
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    std::optional<CommandLine> line = read_command_line((int)argv.size(), argv.data(), error);
    std::optional<Settings> parsed;
    if (line)
        parsed = parse_settings(line->flags, [](const char *) -> const char * { return nullptr; }, error);
    if (!parsed) {
        say(error);
        return 2;
    }
    const Settings &s = *parsed;
    set_settings(s);
    if (!vram_map(error)) {
        say(error);
        return 1;
    }

    // The loader reads the module information record.
    std::string name = module_name();
    if (trace_enabled()) {
        char text[160];
        snprintf(text, sizeof text, "system module \"%s\" version %u.%u attributes 0x%04x", name.c_str(),
                 module_info.version[0], module_info.version[1], module_info.attribute);
        trace_write(text);
        snprintf(text, sizeof text, "system main thread \"user_main\" attributes 0x%08x", sce_newlib_attribute);
        trace_write(text);
    }

    system_listen(s);
    web::page_listen();
    if (!system_start(error)) {
        say(error);
        return 1;
    }
    display_start(s.vblank == VblankKind::Fast);
    pthread_t main_thread;
    pthread_create(&main_thread, nullptr, user_main, nullptr);
    return 0;
}
