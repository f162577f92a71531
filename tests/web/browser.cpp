/*
 * Starts the page's web server and a Python driver for Chromium as child processes, and checks the
 * page's shots against a picture drawn in this process. Both children come from one spawn helper;
 * the server's address is taken from the first line it prints, while the browser is driven in lock
 * step, one command line out and one answer line back. Answers carry their text in base64, so the
 * same decoder serves them and the shots' data: URLs. The oracle draws its random numbers from one
 * shared generator, which is handed a restart for each picture.
 */
#include "tests/web/browser.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <stdexcept>

#include "tests/support/musl_rand.h"
#include "tests/support/png.h"
#include "tests/support/renderer_picture.h"
#include "tests/support/run.h"

extern char **environ;

namespace {

constexpr const char *kChromium = "/usr/bin/chromium";

// The renderer's rand() calls, linked here with --wrap=rand, draw from the
// browser's C library's sequence.
testing_support::MuslRand g_rand;

// The min turns "no further colon" into the end of the string, so the last entry is tried too and
// the loop then ends. With "/a:/b" the entries start at 0 and 3, and the next start, 6, is past
// the size of 5.
bool found_on_path(const char *command) {
    std::string path = getenv("PATH") ? getenv("PATH") : "";
    for (size_t start = 0; start <= path.size();) {
        size_t colon = std::min(path.find(':', start), path.size());
        if (access((path.substr(start, colon - start) + "/" + command).c_str(), X_OK) == 0)
            return true;
        start = colon + 1;
    }
    return false;
}

// Without Chromium, or without the page (no emscripten to build it), every
// test here is skipped, saying why in one line.
class PageReady : public ::testing::Environment {
public:
    void SetUp() override {
        if (access(kChromium, X_OK) != 0)
            GTEST_SKIP() << "no Chromium at " << kChromium << ": install the Debian package chromium";
        if (access(GD_WEB_DIR "/index.html", F_OK) == 0)
            return;
        // A page already built needs no emcc, so its absence only decides which reason is given.
        if (!found_on_path("emcc"))
            GTEST_SKIP() << "no emscripten to build the page: install the Debian package emscripten, then make web";
        GTEST_SKIP() << "no " GD_WEB_DIR "/index.html: run make web first";
    }
};
// googletest owns the environment and deletes it. Registering it from a static's initialiser puts
// it in place before main runs the tests.
[[maybe_unused]] ::testing::Environment *const g_page_ready = ::testing::AddGlobalTestEnvironment(new PageReady);

// Starts a command with pipes to its stdin (in, or none) and from its stdout.
pid_t spawn(const std::vector<std::string> &args, int *in, int *out) {
    int to[2] = {-1, -1}, from[2];
    // Close-on-exec keeps the parent's ends out of the children. A child holding a copy of the
    // driver's input pipe would keep it from ever seeing the end of its input. The dup2 copies on
    // 0 and 1 do not inherit the flag.
    if ((in && pipe2(to, O_CLOEXEC) != 0) || pipe2(from, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + strerror(errno));
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (in)
        posix_spawn_file_actions_adddup2(&fa, to[0], 0);
    else
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, from[1], 1);
    // A signal the test's own runner ignores reaches these as it should.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &fa, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (in) {
        close(to[0]);
        *in = to[1];
    }
    // The parent must drop its copy of the write end, or reading would never reach end of file
    // after the child exits.
    close(from[1]);
    *out = from[0];
    if (rc != 0)
        throw std::runtime_error("cannot start " + args[0] + ": " + strerror(rc));
    return pid;
}

// One line from fd, within timeout seconds; false at its end or on time out.
bool read_line(int fd, std::string &pending, std::string &line, double timeout) {
    // The budget is counted in polls of up to 100 ms, each taking 100 off whether or not data
    // came: 30 s allows 300 of them.
    int left_ms = (int)(timeout * 1000);
    for (;;) {
        size_t nl = pending.find('\n');
        if (nl != std::string::npos) {
            line = pending.substr(0, nl);
            // What follows the newline stays in pending for the next call, so the caller must keep
            // the same string for the same pipe.
            pending.erase(0, nl + 1);
            return true;
        }
        pollfd p{fd, POLLIN, 0};
        if (left_ms <= 0 || poll(&p, 1, std::min(left_ms, 100)) < 0)
            return false;
        left_ms -= 100;
        if (p.revents == 0)
            continue;
        char buf[65536];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return false;
        pending.append(buf, (size_t)n);
    }
}

void stop(pid_t pid) {
    // kill with 0 or -1 would signal a whole process group or every process it may reach.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status;
    waitpid(pid, &status, 0);
}

std::string base64_decode(const std::string &in) {
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : in) {
        size_t d = digits.find(c);
        if (d == std::string::npos)
            continue;  // padding
        // Old high bits may shift out, as only the low bits not yet written matter. "TW" is 19 and
        // 22: 19 * 64 + 22 = 1238 in 12 bits, whose top 8 give 77, "M", with 4 bits left over.
        value = (value << 6) | (unsigned)d;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += (char)((value >> bits) & 0xFF);
        }
    }
    return out;
}

}  // namespace

// C linkage outside the unnamed namespace gives the exact symbol the linker's --wrap looks for.
extern "C" int __wrap_rand() { return g_rand.next(); }

namespace web_test {

Server::Server() {
    int out;
    // Port 0 lets the system pick a free one, so the address is known only from the server's
    // output.
    pid_ = spawn({"python3", GD_SOURCE_DIR "/tools/serve-web.py", GD_WEB_DIR, "0"}, nullptr, &out);
    std::string pending, line;
    bool said = read_line(out, pending, line, 30);
    close(out);
    std::smatch m;
    if (!said || !std::regex_search(line, m, std::regex("http://127\\.0\\.0\\.1:[0-9]+/")))
        throw std::runtime_error("the server did not say where it serves: \"" + line + "\"");
    base_ = m.str();
}

Server::~Server() { stop(pid_); }

std::string Server::url(const std::string &query) const { return base_ + (query.empty() ? "" : "?" + query); }

Browser::Browser() { pid_ = spawn({"python3", GD_SOURCE_DIR "/tests/web/chromium.py", kChromium}, &to_, &from_); }

Browser::~Browser() {
    close(to_);  // the driver closes Chromium at the end of its input
    std::string line;
    // Gives the driver up to 15 s to finish by itself before stop sends SIGTERM.
    read_line(from_, pending_, line, 15);
    close(from_);
    stop(pid_);
}

// A command must hold no newline, since it would be sent as two. An answer counts as success only
// if it begins with "ok " including the space; any other line becomes the exception's text.
std::string Browser::ask(const std::string &command) {
    std::string line = command + "\n";
    if (write(to_, line.data(), line.size()) != (ssize_t)line.size())
        throw std::runtime_error("the browser's driver is gone");
    if (!read_line(from_, pending_, line, 120))
        throw std::runtime_error("no answer from the browser to: " + command);
    if (line.rfind("ok ", 0) == 0)
        return base64_decode(line.substr(3));
    throw std::runtime_error(command.substr(0, 200) + ": " + line);
}

void Browser::open(const std::string &url) { ask("open " + url); }
std::string Browser::eval(const std::string &js) { return ask("eval " + js); }
std::string Browser::wait(double seconds, const std::string &js) { return ask("wait " + std::to_string(seconds) + " " + js); }
void Browser::key(const std::string &name) { ask("key " + name); }
void Browser::downloads(const std::string &folder) { ask("downloads " + folder); }
void Browser::screen(int width, int height, double ratio) {
    ask("screen " + std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(ratio));
}

int ended_status(Browser &b, double seconds) {
    // The empty string keeps the wait going while no status is set, and the prefix makes any
    // status truthy. Seven characters are then cut off: "status 2" gives 2.
    std::string said = b.wait(seconds, "document.body.dataset.status === undefined ? '' : 'status ' + document.body.dataset.status");
    return std::stoi(said.substr(7));
}

std::string png_of_data_url(const std::string &url) {
    const std::string head = "data:image/png;base64,";
    if (url.rfind(head, 0) != 0)
        throw std::runtime_error("not a PNG data: URL: " + url.substr(0, 40));
    return base64_decode(url.substr(head.size()));
}

std::vector<unsigned char> oracle_picture(int frames) {
    return testing_support::renderer_picture(frames, [] { g_rand = testing_support::MuslRand(); });
}

// The ASSERTs return from this function alone, so a caller carries on after a failure here.
void expect_oracle_picture(const std::string &png, int frames) {
    testing_support::TempDir tmp;
    std::string path = tmp.path("shot.png");
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(png.data(), 1, png.size(), f);
    fclose(f);
    testing_support::Png decoded;
    ASSERT_TRUE(testing_support::read_png(path, decoded)) << "the shot is no PNG";
    testing_support::expect_picture(decoded, oracle_picture(frames), "the desktop renderer's");
}

}  // namespace web_test
