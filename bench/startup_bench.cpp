// The program's start-up: the time from exec until it holds its exit
// signals, the window in which a Ctrl-C or SIGTERM would still kill it. Each
// start is a headless run, watched through /proc/PID/status and then ended
// with SIGTERM. One iteration is 200 starts; the report gives their median
// (the time) and 99th percentile.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStarts = 200;

// Whether the process holds SIGINT, SIGTERM and SIGHUP. Read with plain
// system calls: the poll runs as fast as it can.
bool holds_exit_signals(pid_t pid) {
    char path[64], text[2048];
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE *f = fopen(path, "r");
    if (!f)
        return false;
    size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = '\0';
    const char *at = strstr(text, "SigBlk:");
    if (!at)
        return false;
    unsigned long long mask = strtoull(at + 7, nullptr, 16);
    unsigned long long want = 1ULL << (SIGINT - 1) | 1ULL << (SIGTERM - 1) | 1ULL << (SIGHUP - 1);
    return (mask & want) == want;
}

// One start, in milliseconds; negative when the program ended first.
double one_start() {
    static char display[] = "PSP_DISPLAY=headless";
    static char path[] = "PATH=/usr/bin:/bin";
    char *env[] = {display, path, nullptr};
    char program[] = GD_PROGRAM;
    char *argv[] = {program, nullptr};
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    Clock::time_point start = Clock::now();
    int rc = posix_spawn(&pid, program, &files, &attr, argv, env);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return -1;
    double ms = -1;
    for (int status = 0; waitpid(pid, &status, WNOHANG) == 0;) {
        if (holds_exit_signals(pid)) {
            ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return ms;
}

void StartUp(benchmark::State &state) {
    for (auto _ : state) {
        std::vector<double> ms;
        for (int i = 0; i < kStarts; i++) {
            double t = one_start();
            if (t < 0) {
                state.SkipWithError("the program ended before it held its exit signals");
                return;
            }
            ms.push_back(t);
        }
        std::sort(ms.begin(), ms.end());
        double median = (ms[kStarts / 2 - 1] + ms[kStarts / 2]) / 2;
        state.SetIterationTime(median / 1000);
        state.counters["median_ms"] = median;
        state.counters["p99_ms"] = ms[(size_t)(kStarts * 99 / 100) - 1];
    }
}
BENCHMARK(StartUp)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace
