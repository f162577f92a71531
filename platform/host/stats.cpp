#include "platform/host/stats.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/model/display.h"

namespace psp {

namespace {

// Frame times: a histogram of 50 us buckets below 250 ms, and every longer
// frame's time exactly. Each long entry stands for at least 250 ms of run
// time, so the list grows by at most 32 bytes a second.
constexpr double kBucketMs = 0.05;
constexpr int kBuckets = 5000;
constexpr double kLongMs = kBucketMs * kBuckets;

struct FrameTimes {
    std::array<uint32_t, kBuckets> histogram{};
    std::vector<double> long_ms;
    long count = 0;
    double min_ms = 0, max_ms = 0;

    void add(double ms) {
        if (ms < kLongMs)
            histogram[(int)(ms / kBucketMs)]++;
        else
            long_ms.push_back(ms);
        // The first time sets both extremes, since comparing it with the initial 0 would pin the
        // minimum at 0; the count therefore goes up last.
        min_ms = count == 0 ? ms : std::min(min_ms, ms);
        max_ms = count == 0 ? ms : std::max(max_ms, ms);
        count++;
    }

    // The value at rank ceil(p * count): a bucket's midpoint, kept within
    // the extremes seen, or a long frame's exact time.
    double percentile(double p) const {
        if (count == 0)
            return 0.0;
        // The small subtraction keeps a rounding error just above a whole number from moving to
        // the next rank. With 5 frames the median is rank 3; with 200 the 99th percentile is rank
        // 198.
        long rank = std::max(1L, (long)std::ceil(p * (double)count - 1e-9));
        long seen = 0;
        // A single frame of 10.01 ms falls in bucket 200, whose midpoint 10.025 is clamped back to
        // 10.01.
        for (int i = 0; i < kBuckets; i++) {
            seen += histogram[i];
            if (seen >= rank)
                return std::clamp((i + 0.5) * kBucketMs, min_ms, max_ms);
        }
        // Reached only when the rank lies beyond the histogram, so there is a long frame to
        // return. With 98 short frames and 2 long ones, rank 99 gives index 0, the shorter of the
        // two.
        std::vector<double> sorted = long_ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, (size_t)(rank - seen - 1))];
    }
};

class FrameTimer : public DisplayListener {
public:
    void frame_drawn(long wait, std::chrono::nanoseconds drawn) override {
        if (wait < 2)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        times_.add(std::chrono::duration<double, std::milli>(drawn).count());
    }
    void read(Stats &st) {
        // One lock over all four figures makes them describe the same frames.
        std::lock_guard<std::mutex> lock(mutex_);
        st.timed = times_.count;
        st.median_ms = times_.percentile(0.5);
        st.p99_ms = times_.percentile(0.99);
        st.max_ms = times_.max_ms;
    }

private:
    std::mutex mutex_;
    FrameTimes times_;
};

// Lives as long as the process: the display may still call it as it exits.
FrameTimer &timer() {
    static FrameTimer *t = new FrameTimer;
    return *t;
}

std::string plural(long n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

void stats_listen() { display_listen(&timer()); }

Stats stats_now() {
    Stats st;
    static_cast<DisplayPacing &>(st) = display_pacing();
    timer().read(st);
    return st;
}

namespace {
std::string per_second(long frames, double seconds) {
    char buf[32];
    snprintf(buf, sizeof buf, "%.2f fps", seconds > 0 ? frames / seconds : 0.0);
    return buf;
}
}  // namespace

void FrameRate::look(const DisplayPacing &p) {
    if (!seen_.empty() && p.frames == seen_.back().frames)
        return;
    if (!seen_.empty() && p.frames < seen_.back().frames)
        seen_.clear();  // the display started again
    seen_.push_back(Seen{p.frames, p.seconds});
    while (seen_.size() >= 2 && p.seconds - seen_[1].seconds >= 1.0)
        seen_.pop_front();
    const Seen &from = seen_.front();
    if (p.seconds - from.seconds >= 1.0)
        figure_ = per_second(p.frames - from.frames, p.seconds - from.seconds);
}

std::string stats_line(const Stats &st) {
    char buf[160];
    std::string line = plural(st.frames, "frame", "frames");
    if (st.frames > 0) {
        snprintf(buf, sizeof buf, " in %.3f s", st.seconds);
        line += buf;
    }
    if (st.paused_seconds > 0) {
        snprintf(buf, sizeof buf, " (not counting %.3f s paused)", st.paused_seconds);
        line += buf;
    }
    // With no frames and no pause the line is just "0 frames, 0 vblanks missed", given none were
    // missed.
    if (st.frames > 0 && st.seconds > 0)
        line += ", " + per_second(st.frames, st.seconds);
    line += ", " + plural(st.missed, "vblank", "vblanks") + " missed";
    if (st.timed > 0) {
        snprintf(buf, sizeof buf, ", frame time median %.2f ms, 99th percentile %.2f ms, maximum %.2f ms",
                 st.median_ms, st.p99_ms, st.max_ms);
        line += buf;
    }
    return line;
}

}  // namespace psp
