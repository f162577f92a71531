// Recording with PSP_RECORD: the files the program writes, read back through
// FFmpeg's demuxers and decoders as a player would.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>

#include "tests/program/pictures.h"
#include "tests/support/disk.h"
#include "tests/support/names.h"
#include "tests/support/png.h"
#include "tests/support/run.h"
#include "tests/support/video.h"

using namespace testing_support;

namespace {

constexpr double kVblank = 1001.0 / 60000;

Exit record(const std::string &file, int frames, const std::vector<std::string> &more = {}) {
    std::vector<std::string> env = {"PSP_VBLANK=fast", "PSP_EXIT_AFTER=" + std::to_string(frames),
                                    "PSP_RECORD=" + file};
    env.insert(env.end(), more.begin(), more.end());
    return run_program(env, 60 * slowdown());
}

TEST(Recording, LosslessMkvHoldsExactlyThePicturesAfterEachFrame) {
    const int frames = 8;
    std::vector<std::vector<uint8_t>> want = pictures_after_each_frame(frames);
    TempDir tmp;
    Exit e = record(tmp.path("clip.mkv"), frames);
    ASSERT_TRUE(e.exited && e.status == 0) << e.err;
    Video v;
    std::string why;
    ASSERT_TRUE(read_video(tmp.path("clip.mkv"), v, why)) << why;
    EXPECT_EQ(v.codec, "ffv1");
    ASSERT_EQ(v.rgb.size(), (size_t)frames);
    for (int i = 0; i < frames; i++) {
        EXPECT_TRUE(v.rgb[i] == want[i]) << "frame " << i << " is not the picture after " << i + 1 << " frames";
        // Matroska keeps times in milliseconds.
        EXPECT_NEAR(v.times[i], i * kVblank, 0.0006) << "frame " << i;
    }
}

struct FormatCase {
    const char *extension;
    const char *codec;
    const char *pixels;     // the stream's pixel format, "" to leave unchecked
    int scale;              // of the LCD's size, by default
    double rate;            // frames a second
    double min_psnr;        // of the last frame against the picture, in dB
    double time_tolerance;  // the container's time resolution
    bool stores_rate;       // the container records the frame rate
};

void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.extension; }

class RecordingFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(RecordingFormat, HoldsNFramesAtTheDisplayRateTheSameOnEveryRun) {
    const FormatCase &c = GetParam();
    const int frames = 12;
    TempDir tmp;
    std::string files[2] = {tmp.path(std::string("a") + c.extension), tmp.path(std::string("b") + c.extension)};
    std::string said;
    for (const std::string &file : files) {
        Exit e = record(file, frames);
        ASSERT_TRUE(e.exited && e.status == 0) << e.err;
        said = e.err;
    }
    EXPECT_TRUE(read_file(files[0]) == read_file(files[1])) << "two runs gave different files";

    Video v;
    std::string why;
    ASSERT_TRUE(read_video(files[0], v, why)) << why;
    EXPECT_EQ(v.codec, c.codec);
    if (*c.pixels) {
        EXPECT_EQ(v.pixels, c.pixels);
    }
    EXPECT_EQ(v.width, 480 * c.scale);
    EXPECT_EQ(v.height, 272 * c.scale);
    if (c.stores_rate) {
        EXPECT_NEAR((double)v.rate_num / v.rate_den, c.rate, 1e-4) << v.rate_num << "/" << v.rate_den;
    }
    // Image k starts at k vblanks and takes the file's frame nearest to that;
    // at the display's rate that is one frame each.
    std::set<long> kept;
    for (int k = 0; k < frames; k++)
        kept.insert(std::lround(k * kVblank * c.rate));
    ASSERT_EQ(v.rgb.size(), kept.size());
    for (size_t i = 0; i < kept.size(); i++)
        EXPECT_NEAR(v.times[i] - v.times[0], i / c.rate, c.time_tolerance) << "frame " << i;
    // At exit the program says where the file went, with the frames a
    // player finds in it and how long they play.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(said, m,
                                  std::regex("gradientdemo: wrote the recording to \"" + files[1] +
                                             "\" \\(([0-9]+) frames, ([0-9]+\\.[0-9]{3}) s\\)\n")))
        << said;
    EXPECT_EQ(std::stoul(m[1]), v.rgb.size()) << said;
    EXPECT_NEAR(std::stod(m[2]), v.times.back() - v.times[0] + 1 / c.rate, c.time_tolerance + 0.0005) << said;
    double quality = psnr(enlarge(pictures_after_each_frame(frames).back(), 480, 272, c.scale), v.rgb.back());
    EXPECT_GE(quality, c.min_psnr);
}

// FFV1 is exact. H.264 in 4:2:0 keeps one colour for each 2 x 2 pixels: at
// twice the LCD's size, each of its pixels keeps its own (34 dB here; at its
// size the star's red and green edges lose most, 27 dB). GIF dithers onto
// 255 colours, at 50 frames a second (the fastest rate players keep), so 5
// images in 6.
INSTANTIATE_TEST_SUITE_P(Each, RecordingFormat,
                         ::testing::Values(FormatCase{".mkv", "ffv1", "bgr0", 1, 60000.0 / 1001, INFINITY, 0.0006, true},
                                           FormatCase{".mp4", "h264", "yuv420p", 2, 60000.0 / 1001, 30, 1e-6, true},
                                           FormatCase{".gif", "gif", "", 1, 50, 20, 1e-6, false}),
                         [](const auto &info) { return std::string(info.param.extension + 1); });

// PSP_RECORD_SCALE enlarges each image, every pixel a square, and the
// formats' own scales (2 for MP4, 1 otherwise) give way to it.
struct ScaleCase {
    const char *name;
    const char *file;
    const char *scale;  // PSP_RECORD_SCALE, "" for unset
    int size;           // the file's images are size times 480 x 272
    bool exact;         // each image is the picture enlarged, byte for byte
};
void PrintTo(const ScaleCase &c, std::ostream *os) { *os << c.name; }

class RecordingScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(RecordingScale, EnlargesEachPixelToASquare) {
    const ScaleCase &c = GetParam();
    const int frames = 6;
    TempDir tmp;
    Exit e = record(tmp.path(c.file), frames, {std::string("PSP_RECORD_SCALE=") + c.scale});
    ASSERT_TRUE(e.exited && e.status == 0) << e.err;
    Video v;
    std::string why;
    ASSERT_TRUE(read_video(tmp.path(c.file), v, why)) << why;
    ASSERT_EQ(v.width * 10000 + v.height, 480 * c.size * 10000 + 272 * c.size);
    ASSERT_FALSE(v.rgb.empty());
    std::vector<uint8_t> last = v.rgb.back();
    if (c.exact) {
        std::vector<uint8_t> want = enlarge(pictures_after_each_frame(frames).back(), 480, 272, c.size);
        EXPECT_TRUE(last == want) << "not the picture enlarged";
    }
    // Sharp: each square holds one colour, nothing of its neighbours'.
    if (c.exact || strstr(c.file, ".gif")) {
        long mixed = 0;
        for (int y = 0; y < v.height; y++)
            for (int x = 0; x < v.width; x++)
                mixed += memcmp(&last[((size_t)y * v.width + x) * 3],
                                &last[((size_t)(y - y % c.size) * v.width + x - x % c.size) * 3], 3) != 0;
        EXPECT_EQ(mixed, 0) << "pixels unlike the rest of their square";
    }
}

INSTANTIATE_TEST_SUITE_P(Each, RecordingScale,
                         ::testing::Values(ScaleCase{"Mp4ByDefault", "clip.mp4", "", 2, false},
                                           ScaleCase{"Mp4AsAsked", "clip.mp4", "1", 1, false},
                                           ScaleCase{"MkvByDefault", "clip.mkv", "", 1, true},
                                           ScaleCase{"MkvAsAsked", "clip.mkv", "3", 3, true},
                                           ScaleCase{"GifAsAsked", "clip.gif", "2", 2, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// The point of an MP4's default scale: at the LCD's size, 4:2:0 smears the
// picture's colours over their neighbours.
TEST(Recording, Mp4AtTwiceTheSizeKeepsTheColoursOfSinglePixels) {
    const int frames = 12;
    std::vector<uint8_t> picture = pictures_after_each_frame(frames).back();
    double quality[2];
    for (int scale : {1, 2}) {
        TempDir tmp;
        Exit e = record(tmp.path("clip.mp4"), frames, {"PSP_RECORD_SCALE=" + std::to_string(scale)});
        ASSERT_TRUE(e.exited && e.status == 0) << e.err;
        Video v;
        std::string why;
        ASSERT_TRUE(read_video(tmp.path("clip.mp4"), v, why)) << why;
        ASSERT_FALSE(v.rgb.empty());
        quality[scale - 1] = psnr(enlarge(picture, 480, 272, scale), v.rgb.back());
    }
    EXPECT_GT(quality[1], quality[0] + 4) << quality[0] << " dB at scale 1, " << quality[1] << " dB at 2";
}

// The exit lines name the files by their absolute paths, escaped as the
// trace escapes strings, also when given relative to a folder of an awkward
// name.
TEST(Recording, TheExitLinesGiveTheAbsolutePathEscaped) {
    TempDir tmp;
    std::string folder = tmp.path("say \"hi\"\n");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    Exit e = run_program({"PSP_DISPLAY=headless", "PSP_VBLANK=fast", "PSP_EXIT_AFTER=2", "PSP_RECORD=clip.mkv",
                          "PSP_SCREENSHOT=shot.png"},
                         30 * slowdown(), folder);
    ASSERT_TRUE(e.exited && e.status == 0) << e.err;
    std::string shown = "\"" + tmp.dir() + "/say \\\"hi\\\"\\x0a/";
    EXPECT_NE(e.err.find("gradientdemo: wrote the screenshot to " + shown + "shot.png\"\n"), std::string::npos) << e.err;
    EXPECT_NE(e.err.find("gradientdemo: wrote the recording to " + shown + "clip.mkv\" (2 frames, 0.033 s)\n"),
              std::string::npos)
        << e.err;
}

// What a browser needs of an MP4: H.264 High profile in 4:2:0 (checked
// above), and the index ahead of the data, so that playing starts at once.
TEST(Recording, Mp4HasItsIndexFirstAndTheHighProfile) {
    TempDir tmp;
    Exit e = record(tmp.path("clip.mp4"), 5);
    ASSERT_TRUE(e.exited && e.status == 0) << e.err;
    std::vector<std::string> boxes = mp4_boxes(tmp.path("clip.mp4"));
    auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front(), "ftyp");
    EXPECT_TRUE(moov != boxes.end() && moov < mdat) << ::testing::PrintToString(boxes);
    Video v;
    std::string why;
    ASSERT_TRUE(read_video(tmp.path("clip.mp4"), v, why)) << why;
    EXPECT_EQ(v.profile, "High");
}

// Every way out finishes the file: an MP4 without its trailer has no index
// and does not open at all.
struct ExitWay {
    const char *name;
    int sig;
    const char *more;  // another setting, or ""
};

void PrintTo(const ExitWay &c, std::ostream *os) { *os << c.name; }

class RecordingExit : public ::testing::TestWithParam<ExitWay> {};

TEST_P(RecordingExit, FinishesTheFile) {
    const ExitWay &c = GetParam();
    TempDir tmp;
    std::vector<std::string> env = {"PSP_DISPLAY=headless", "PSP_RECORD=" + tmp.path("clip.mp4")};
    if (*c.more)
        env.push_back(c.more);
    Program p(env);
    ASSERT_TRUE(p.wait_for_err("Ctrl-C quits", 30)) << "no headless notice";
    usleep(300000);
    p.signal(c.sig);
    Exit e = p.wait(30 * slowdown());
    ASSERT_TRUE(e.exited) << e.err;
    EXPECT_EQ(e.status, 0) << e.err;
    Video v;
    std::string why;
    ASSERT_TRUE(read_video(tmp.path("clip.mp4"), v, why)) << why;
    EXPECT_GE(v.rgb.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Ways, RecordingExit,
                         ::testing::Values(ExitWay{"SIGINT", SIGINT, ""}, ExitWay{"SIGTERM", SIGTERM, ""},
                                           ExitWay{"SIGHUP", SIGHUP, ""},
                                           ExitWay{"NoExitCallback", SIGTERM, "PSP_FAIL=sceKernelCreateThread"}),
                         [](const auto &info) { return std::string(info.param.name); });

// A recording's path is a file's, never a URL, whatever its folders are
// called: the recording goes to the file, nothing to standard output, no
// byte to a listener. "@" stands for a local port that listens.
class RecordingPath : public ::testing::TestWithParam<const char *> {};

TEST_P(RecordingPath, IsAFileNeverAURL) {
    TempDir tmp;
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    ASSERT_EQ(bind(listener, (sockaddr *)&at, sizeof at), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, (sockaddr *)&at, &size), 0);
    std::string path = GetParam();
    if (size_t port = path.find('@'); port != std::string::npos)
        path.replace(port, 1, std::to_string(ntohs(at.sin_port)));
    std::filesystem::create_directories(tmp.path(path.substr(0, path.rfind('/'))));
    Program p({"PSP_DISPLAY=headless", "PSP_VBLANK=fast", "PSP_EXIT_AFTER=10", "PSP_RECORD=" + path}, tmp.dir(), "", {},
              tmp.path("out"));
    Exit e = p.wait(60 * slowdown());
    ASSERT_TRUE(e.exited) << e.err;
    EXPECT_EQ(e.status, 0) << e.err;
    Video v;
    std::string why;
    EXPECT_TRUE(read_video(tmp.path(path), v, why)) << why;
    EXPECT_EQ(read_file(tmp.path("out")), "") << "the recording went to standard output";
    EXPECT_LT(accept(listener, nullptr, nullptr), 0) << "the recording went to a listener";
    close(listener);
}

INSTANTIATE_TEST_SUITE_P(Folders, RecordingPath,
                         ::testing::Values("pipe:/clip.mkv", "pipe:/clip.mp4", "tcp://127.0.0.1:@/clip.mkv",
                                           "file:/clip.gif"),
                         [](const auto &info) { return text_name(info.param); });

// A recording that cannot be made is refused at start, before any frame:
// the run has no PSP_EXIT_AFTER and would otherwise not end.
struct BadRecording {
    const char *name;
    std::function<std::string(const TempDir &)> path;
    const char *accepts;
};

void PrintTo(const BadRecording &c, std::ostream *os) { *os << c.name; }

class BadRecordings : public ::testing::TestWithParam<BadRecording> {};

TEST_P(BadRecordings, GiveOneLineAndStatusTwoAtStart) {
    TempDir tmp;
    std::string path = GetParam().path(tmp);
    Exit e = run_program({"PSP_DISPLAY=headless", "PSP_RECORD=" + path}, 30 * slowdown());
    ASSERT_TRUE(e.exited) << e.err;
    EXPECT_EQ(e.status, 2);
    EXPECT_EQ(std::count(e.err.begin(), e.err.end(), '\n'), 1) << e.err;
    EXPECT_EQ(e.err.rfind("gradientdemo: PSP_RECORD must be ", 0), 0u) << e.err;
    EXPECT_NE(e.err.find(GetParam().accepts), std::string::npos) << e.err;
    EXPECT_NE(e.err.find(path), std::string::npos) << e.err;
}

const char kExtensions[] = "a file name ending in .mkv, .mp4 or .gif";
const char kWritable[] = "a file that can be written";

std::string folder_named(const TempDir &tmp, const char *name) {
    mkdir(tmp.path(name).c_str(), 0755);
    return tmp.path(name);
}

std::string link_to_full_disk(const TempDir &tmp, const char *name) {
    if (symlink("/dev/full", tmp.path(name).c_str()) != 0)
        ADD_FAILURE() << "cannot link to /dev/full";
    return tmp.path(name);
}

INSTANTIATE_TEST_SUITE_P(
    Each, BadRecordings,
    ::testing::Values(
        BadRecording{"UnknownExtension", [](const TempDir &t) { return t.path("clip.avi"); }, kExtensions},
        BadRecording{"NoExtension", [](const TempDir &t) { return t.path("clip"); }, kExtensions},
        BadRecording{"OnlyTheExtension", [](const TempDir &) { return std::string(".mkv"); }, kExtensions},
        BadRecording{"ExtensionNotLast", [](const TempDir &t) { return t.path("clip.mp4.txt"); }, kExtensions},
        BadRecording{"MissingFolder", [](const TempDir &t) { return t.path("no/such/clip.mkv"); }, kWritable},
        BadRecording{"GifInAMissingFolder", [](const TempDir &t) { return t.path("no/clip.gif"); }, kWritable},
        BadRecording{"AFolder", [](const TempDir &t) { return folder_named(t, "clip.mp4"); }, kWritable},
        BadRecording{"AFullDisk", [](const TempDir &t) { return link_to_full_disk(t, "clip.mkv"); }, kWritable}),
    [](const auto &info) { return std::string(info.param.name); });

// A start that fails after the recording was set up (no desktop for the
// window asked for) leaves no file of its own behind, and removes no other.
TEST(Recording, AFailedStartLeavesNoFile) {
    TempDir tmp;
    for (bool existed : {false, true}) {
        std::string path = tmp.path(existed ? "old.mp4" : "new.mp4");
        if (existed)
            std::ofstream(path) << "old";
        Exit e = run_program({"PSP_DISPLAY=window", "PSP_RECORD=" + path}, 30 * slowdown());
        ASSERT_TRUE(e.exited) << e.err;
        EXPECT_NE(e.status, 0) << e.err;
        struct stat st;
        if (existed)
            EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
        else
            EXPECT_NE(stat(path.c_str(), &st), 0) << path << " is left behind";
    }
}

// The disk fills mid-run (a file-size limit of 4 MiB, with SIGXFSZ ignored
// so that the write fails instead of killing the program; video memory is a
// 2 MiB file too): the run goes on, and the failure is told at exit with
// status 1. The MKV reaches the limit at its 16th image or so, the GIF's
// spool file at its 10th; the MP4 goes through the MKV's writer.
class RecordingWriteFailure : public ::testing::TestWithParam<const char *> {};

TEST_P(RecordingWriteFailure, IsToldAtExitWithStatusOne) {
    TempDir tmp;
    std::string wrapper = tmp.path("limited.sh");
    std::ofstream(wrapper) << "#!/bin/sh\nulimit -f 8192\ntrap '' XFSZ\nexec " << GD_EMULATOR << " " << GD_PROGRAM
                           << "\n";
    chmod(wrapper.c_str(), 0755);
    std::string file = tmp.path(std::string("clip") + GetParam());
    Program p({"PSP_VBLANK=fast", "PSP_EXIT_AFTER=60", "PSP_RECORD=" + file}, "", wrapper);
    Exit e = p.wait(60 * slowdown());
    ASSERT_TRUE(e.exited) << e.err;
    EXPECT_EQ(e.status, 1) << e.err;
    EXPECT_NE(e.err.find("gradientdemo: the recording to \"" + file + "\" failed: "), std::string::npos) << e.err;
    EXPECT_NE(e.err.find("File too large"), std::string::npos) << e.err;
}

INSTANTIATE_TEST_SUITE_P(Formats, RecordingWriteFailure, ::testing::Values(".mkv", ".gif"),
                         [](const auto &info) { return std::string(info.param + 1); });

// Files the recording writes are whole or absent, whatever happens
// around them; the cases are run for each format.
class RecordingIsWhole : public ::testing::TestWithParam<const char *> {};

INSTANTIATE_TEST_SUITE_P(Formats, RecordingIsWhole, ::testing::Values(".mkv", ".mp4", ".gif"),
                         [](const auto &info) { return std::string(info.param + 1); });

// Quit before the display latched any image: SIGTERM is pending before the
// program's first instruction (blocked across exec by a wrapper), so the
// exit request is raised as the stand-in starts. The file still plays: it
// shows what the display did, one black image.
TEST_P(RecordingIsWhole, QuitBeforeTheFirstImageGivesABlackPicture) {
    TempDir tmp;
    std::string wrapper = tmp.path("term-pending.pl");
    std::ofstream(wrapper) << "#!/usr/bin/perl\nuse POSIX;\nsigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGTERM));\n"
                           << "kill 'TERM', $$;\nexec '" << GD_PROGRAM << "' or die;\n";
    chmod(wrapper.c_str(), 0755);
    std::string file = tmp.path(std::string("clip") + GetParam());
    Program p({"PSP_DISPLAY=headless", "PSP_RECORD=" + file}, "", wrapper);
    Exit e = p.wait(30 * slowdown());
    ASSERT_TRUE(e.exited) << e.err;
    EXPECT_EQ(e.status, 0) << e.err;
    Video v;
    std::string why;
    ASSERT_TRUE(read_video(file, v, why)) << why;
    ASSERT_EQ(v.rgb.size(), 1u);
    EXPECT_LE(*std::max_element(v.rgb[0].begin(), v.rgb[0].end()), 2) << "not black";
}

// Two programs record to one path at once: each writes a file of its own
// beside it and renames it into place when done, so the path ends up with
// one of the two whole, byte for byte the file that program makes alone,
// and nothing else is left in the folder. The shorter starts later, so that
// it tends to finish last.
TEST_P(RecordingIsWhole, TwoProgramsRecordingToOnePathLeaveOneWholeFile) {
    TempDir tmp;
    std::string name = std::string("clip") + GetParam(), file = tmp.path(name);
    const int frames[2] = {60, 40};
    std::string alone[2];
    for (int i = 0; i < 2; i++) {
        std::string ref = tmp.path("alone" + std::to_string(i) + GetParam());
        Exit e = record(ref, frames[i]);
        ASSERT_TRUE(e.exited && e.status == 0) << e.err;
        alone[i] = read_file(ref);
        unlink(ref.c_str());
    }
    auto start = [&](int n) {
        return std::make_unique<Program>(std::vector<std::string>{
            "PSP_DISPLAY=headless", "PSP_VBLANK=fast", "PSP_EXIT_AFTER=" + std::to_string(n), "PSP_RECORD=" + file});
    };
    auto a = start(frames[0]);
    usleep(100000);
    auto b = start(frames[1]);
    for (Program *p : {a.get(), b.get()}) {
        Exit e = p->wait(60 * slowdown());
        ASSERT_TRUE(e.exited) << e.err;
        EXPECT_EQ(e.status, 0) << e.err;
    }
    EXPECT_EQ(files_in(tmp.dir()), std::vector<std::string>{name});
    std::string got = read_file(file);
    EXPECT_TRUE(got == alone[0] || got == alone[1]) << got.size() << " bytes: neither program's file whole ("
                                                    << alone[0].size() << " or " << alone[1].size() << ")";
}

// The recording's folder is removed while it runs: the file cannot be put
// in place, and the exit says so in one line, with status 1.
TEST_P(RecordingIsWhole, AFolderRemovedDuringTheRunIsToldAtExit) {
    TempDir tmp;
    std::string folder = tmp.path("clips");
    mkdir(folder.c_str(), 0755);
    std::string file = folder + "/clip" + GetParam();
    Program p({"PSP_DISPLAY=headless", "PSP_RECORD=" + file});
    ASSERT_TRUE(p.wait_for_err("Ctrl-C quits", 30)) << "no headless notice";
    usleep(300000);
    std::filesystem::remove_all(folder);
    p.signal(SIGTERM);
    Exit e = p.wait(30 * slowdown());
    ASSERT_TRUE(e.exited) << e.err;
    EXPECT_EQ(e.status, 1) << e.err;
    // The headless notice, a GIF's line as its frames are encoded at the end,
    // and the failure.
    std::vector<std::string> lines = split_lines(e.err);
    ASSERT_EQ(lines.size(), std::string(GetParam()) == ".gif" ? 3u : 2u) << e.err;
    EXPECT_EQ(lines.back().rfind("gradientdemo: the recording to \"" + file + "\" failed: ", 0), 0u) << e.err;
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// A GIF's frames are encoded at its end, seconds of work for a long clip:
// a line says so before the work starts, and the file is in place once the
// last line says where it went.
TEST(Recording, AGifSaysItIsBeingFinished) {
    TempDir tmp;
    std::string file = tmp.path("clip.gif");
    Program p({"PSP_DISPLAY=headless", "PSP_VBLANK=fast", "PSP_EXIT_AFTER=300", "PSP_RECORD=" + file});
    ASSERT_TRUE(p.wait_for_err("gradientdemo: finishing the recording to \"" + file + "\": encoding its 250 frames\n",
                               60 * slowdown()));
    EXPECT_FALSE(std::filesystem::exists(file)) << "finished before the line";
    Exit e = p.wait(60 * slowdown());
    ASSERT_TRUE(e.exited && e.status == 0) << e.err;
    EXPECT_EQ(split_lines(e.err).back(), "gradientdemo: wrote the recording to \"" + file + "\" (250 frames, 5.000 s)");
    EXPECT_TRUE(std::filesystem::exists(file));
}

// Ends at once while recording: the temporary file is removed, and the file
// it would have replaced stays as it was. A second signal while the
// recording is finished (a GIF's frames are all encoded at the end, about a
// second's work for 3 s recorded); a signal whose default ends the process,
// headless.
struct AtOnce {
    const char *name;
    const char *file;
    double seconds;            // recorded before the signals
    std::vector<int> signals;  // 50 ms apart
    int status;                // as a shell tells it: 128 + N for a signal's end
};
void PrintTo(const AtOnce &c, std::ostream *os) { *os << c.name; }

class RecordingEndedAtOnce : public ::testing::TestWithParam<AtOnce> {};

TEST_P(RecordingEndedAtOnce, LeavesTheOldFileAsItWas) {
    const AtOnce &c = GetParam();
    TempDir tmp;
    std::string file = tmp.path(c.file);
    std::ofstream(file) << "old";
    Program p({"PSP_DISPLAY=headless", "PSP_RECORD=" + file});
    ASSERT_TRUE(p.wait_for_err("Ctrl-C quits", 30)) << "no headless notice";
    usleep((useconds_t)(c.seconds * 1e6));
    for (size_t i = 0; i < c.signals.size(); i++) {
        if (i > 0)
            usleep(50000);
        p.signal(c.signals[i]);
    }
    Exit e = p.wait(30 * slowdown());
    EXPECT_EQ(e.exited ? e.status : 128 + e.status, c.status) << e.err;
    EXPECT_EQ(files_in(tmp.dir()), std::vector<std::string>{c.file});
    EXPECT_EQ(read_file(file), "old");
}

INSTANTIATE_TEST_SUITE_P(Ways, RecordingEndedAtOnce,
                         ::testing::Values(AtOnce{"SecondSignalAsAGifIsFinished", "clip.gif", 3, {SIGTERM, SIGTERM},
                                                  128 + SIGTERM},
                                           AtOnce{"SIGQUIT", "clip.mkv", 0.3, {SIGQUIT}, 128 + SIGQUIT},
                                           AtOnce{"SIGABRT", "clip.mkv", 0.3, {SIGABRT}, 128 + SIGABRT},
                                           AtOnce{"SIGUSR1", "clip.mkv", 0.3, {SIGUSR1}, 128 + SIGUSR1}),
                         [](const auto &info) { return std::string(info.param.name); });

// Every address-space limit from what the program needs to what its
// recording module needs: a module the system cannot map for want of room
// is never blamed on packages, which are installed. The recording is made,
// or the program stops with status 1 and leaves no file.
TEST(RecordingUnderALimit, IsNeverBlamedOnMissingPackages) {
    if (under_emulator() || sanitized_build())
        GTEST_SKIP() << "the limit would be the emulator's or the sanitizer's";
    for (unsigned long mb = 64; mb <= 512; mb += 32) {
        TempDir tmp;
        Exit e = run_program({"PSP_DISPLAY=headless", "PSP_VBLANK=fast", "PSP_EXIT_AFTER=3",
                              "PSP_RECORD=" + tmp.path("clip.mkv")},
                             60, "", "", Start{{}, {}, {{RLIMIT_AS, mb << 20}}});
        ASSERT_TRUE(e.exited) << mb << " MiB: killed by signal " << e.status << "\n" << e.err;
        if (e.status == 127)
            continue;  // the system's loader could not load the program
        EXPECT_EQ(e.err.find("install the Debian"), std::string::npos) << mb << " MiB\n" << e.err;
        EXPECT_TRUE(e.status == 0 || e.status == 1) << mb << " MiB: status " << e.status << "\n" << e.err;
        EXPECT_EQ(std::filesystem::exists(tmp.path("clip.mkv")), e.status == 0) << mb << " MiB\n" << e.err;
    }
}

// Memory runs out as the encoder opens (a library loaded into the program
// makes every allocation fail there, or only x264's own): the program stops
// with status 1 and says why, a library's own line carries the program's
// prefix, and no file is left.
struct OpenWithoutMemory {
    const char *name;
    const char *file;
    const char *fail;  // GD_NO_MEMORY
};

void PrintTo(const OpenWithoutMemory &c, std::ostream *os) { *os << c.name; }

class RecordingOpenWithoutMemory : public ::testing::TestWithParam<OpenWithoutMemory> {};

TEST_P(RecordingOpenWithoutMemory, StopsWithStatusOneAndLeavesNoFile) {
    if (sanitized_build())
        GTEST_SKIP() << "the sanitizers' allocator must come first";
    TempDir tmp;
    std::string file = tmp.path(GetParam().file);
    Exit e = run_program({"PSP_DISPLAY=headless", "PSP_RECORD=" + file, "LD_PRELOAD=" GD_NO_MEMORY_LIBRARY,
                          std::string("GD_NO_MEMORY=") + GetParam().fail},
                         30 * slowdown());
    ASSERT_TRUE(e.exited) << e.err;
    EXPECT_EQ(e.status, 1) << e.err;
    std::vector<std::string> lines = split_lines(e.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "gradientdemo: stopped: out of memory") << e.err;
    for (const std::string &line : lines)
        EXPECT_EQ(line.rfind("gradientdemo: ", 0), 0u) << line;
    EXPECT_TRUE(files_in(tmp.dir()).empty()) << ::testing::PrintToString(files_in(tmp.dir()));
}

INSTANTIATE_TEST_SUITE_P(Each, RecordingOpenWithoutMemory,
                         ::testing::Values(OpenWithoutMemory{"Mkv", "clip.mkv", "open"},
                                           OpenWithoutMemory{"Mp4", "clip.mp4", "open"},
                                           OpenWithoutMemory{"Mp4InX264", "clip.mp4", "open:x264"},
                                           OpenWithoutMemory{"Gif", "clip.gif", "open"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Memory runs out inside libart while it draws (a library loaded into the
// program fails one of its reallocations, in the first frame or a later
// one): the program stops through its normal exit with status 1, and the
// screenshot and the recording hold the pictures of the frames shown.
class LibartWithoutMemory : public ::testing::TestWithParam<int> {};

TEST_P(LibartWithoutMemory, EndsThroughTheNormalExitKeepingTheOutputs) {
    if (sanitized_build())
        GTEST_SKIP() << "the sanitizers' allocator must come first";
    TempDir tmp;
    Exit e = record(tmp.path("clip.mkv"), 1000,
                    {"PSP_SCREENSHOT=" + tmp.path("shot.png"), "LD_PRELOAD=" GD_NO_MEMORY_LIBRARY,
                     "GD_NO_MEMORY=realloc:" + std::to_string(GetParam())});
    ASSERT_TRUE(e.exited) << e.err;
    EXPECT_EQ(e.status, 1) << e.err;
    std::vector<std::string> lines = split_lines(e.err);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "gradientdemo: stopped: out of memory"), 1) << e.err;
    EXPECT_NE(e.err.find("gradientdemo: wrote the screenshot to "), std::string::npos) << e.err;
    Video v;
    std::string why;
    ASSERT_TRUE(read_video(tmp.path("clip.mkv"), v, why)) << why;
    size_t shown = v.rgb.size();
    ASSERT_LT(shown, 1000u);
    std::vector<std::vector<uint8_t>> want = pictures_after_each_frame(std::max<int>((int)shown, 1));
    Png shot;
    ASSERT_TRUE(read_png(tmp.path("shot.png"), shot));
    if (shown == 0 || (shown == 1 && v.rgb[0] == std::vector<uint8_t>(v.rgb[0].size(), 0))) {
        // Stopped in the first frame: the display showed black.
        EXPECT_TRUE(shot.pixels == std::vector<uint8_t>(shot.pixels.size(), 0));
        return;
    }
    for (size_t i = 0; i < shown; i++)
        EXPECT_TRUE(v.rgb[i] == want[i]) << "frame " << i;
    EXPECT_TRUE(shot.pixels == want.back()) << "the screenshot is not the last frame shown";
}

// The first reallocation is in the first frame; the 300th some frames on.
INSTANTIATE_TEST_SUITE_P(Reallocs, LibartWithoutMemory, ::testing::Values(1, 300),
                         [](const auto &info) { return "Realloc" + std::to_string(info.param); });

}  // namespace
