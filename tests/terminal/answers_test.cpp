// What the terminal sends at start, read as it comes: in one piece, and cut
// at every byte, as a slow link hands it over.
#include <gtest/gtest.h>

#include <string>

#include "platform/backends/terminal/answers.h"

namespace {

struct Sent {
    const char *name;
    std::string bytes;
    bool complete;  // the device attributes came
    bool sixels, kitty;
    std::string typed;
    int sixel_width = 0, sixel_height = 0;  // the largest sixel image said
};
void PrintTo(const Sent &s, std::ostream *os) { *os << s.name; }

class Answers : public ::testing::TestWithParam<Sent> {};

TEST_P(Answers, AreReadWholeOrInPieces) {
    const Sent &s = GetParam();
    for (size_t cut = 0; cut <= s.bytes.size(); cut++) {
        psp::AnswerReader reader;
        bool complete = reader.take(s.bytes.data(), cut);
        for (size_t i = cut; i < s.bytes.size(); i++)
            complete = reader.take(&s.bytes[i], 1) || complete;
        psp::Answers a = reader.finish();
        EXPECT_EQ(complete, s.complete) << "cut at " << cut;
        EXPECT_EQ(a.answered, s.complete) << "cut at " << cut;
        EXPECT_EQ(a.sixels, s.sixels) << "cut at " << cut;
        EXPECT_EQ(a.kitty, s.kitty) << "cut at " << cut;
        EXPECT_EQ(a.typed, s.typed) << "cut at " << cut;
        EXPECT_EQ(a.sixel_width, s.sixel_width) << "cut at " << cut;
        EXPECT_EQ(a.sixel_height, s.sixel_height) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Answers,
    ::testing::Values(
        Sent{"Vt340", "\033[?63;1;2;4;6;9;15;16;22;28c", true, true, false, ""},
        Sent{"Vt420", "\033[?64;1;2;6;9;15;16;17;18;21;22;28c", true, false, false, ""},
        Sent{"FourLast", "\033[?62;4c", true, true, false, ""},
        // 4 only as a whole attribute: 14 and 42 are others.
        Sent{"NotFour", "\033[?62;14;42c", true, false, false, ""},
        Sent{"Kitty", "\033_Gi=31;OK\033\\\033[?62;22c", true, false, true, ""},
        Sent{"KittySaysNo", "\033_Gi=31;ENOTSUPPORTED:no\033\\\033[?62;4c", true, true, false, ""},
        Sent{"AnotherImage", "\033_Gi=7;OK\033\\\033[?62c", true, false, false, ""},
        // Keys typed meanwhile, in order; bytes after the attributes are keys too.
        Sent{"Keys", "q\033[A\033_Gi=31;OK\033\\ \033[?6c.s", true, false, true, "q\033[A .s"},
        Sent{"EscAlone", "\033x\033[?1;2c", true, false, false, "\033x"},
        // Nothing complete: all of it is left for the keys.
        Sent{"NoAnswer", "q\033[?62;4", false, false, false, "q\033[?62;4"},
        Sent{"KittyCutShort", "\033_Gi=31;OK", false, false, false, "\033_Gi=31;OK"},
        // The sixel geometry now and at most, as xterm answers them: the larger.
        Sent{"SixelSizes", "\033[?2;0;1000;650S\033[?2;0;1000;1000S\033[?63;4c", true, true, false, "", 1000, 1000},
        Sent{"SixelSizesLargerFirst", "\033[?2;0;2000;2000S\033[?2;0;1278;650S\033[?63;4c", true, true, false, "",
             2000, 2000},
        Sent{"SixelSizeOnce", "\033_Gi=31;OK\033\\\033[?2;0;1920;1080S\033[?62;4c", true, true, true, "", 1920, 1080},
        // Failures, and answers that give no size, are no keys either.
        Sent{"NoSixelSize", "\033[?2;3S\033[?2;3S\033[?64;1c", true, false, false, ""},
        Sent{"SixelSizeMalformed", "\033[?2;0;1000S\033[?2;0;0;600S\033[?2;0;9;9;9S\033[?62;4c", true, true,
             false, ""}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
