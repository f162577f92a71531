// What a terminal answers when asked at start what it can show: the kitty
// graphics query, the largest sixel image (XTSMGRAPHICS), then primary
// device attributes (DA1), which every terminal answers, so that the last
// reply tells the answers are complete.
// Keys typed meanwhile come in among the replies; they are kept, in order,
// for the keys.
#pragma once

#include <string>

namespace psp {

// The kitty graphics query (a 1 x 1 image, checked and not kept, under an id
// of ours); a terminal without kitty graphics ignores it.
constexpr const char *kKittyQuery = "\033_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\033\\";
// The sixel graphics' geometry, now and at most: each answered
// "ESC [ ? 2 ; 0 ; WIDTH ; HEIGHT S" where the terminal has sixels (xterm
// ignores a larger image whole), "ESC [ ? 2 ; 3 S" where it has none.
// xterm's now is the smaller of its window and its most.
constexpr const char *kSixelSizeQuery = "\033[?2;1;0S\033[?2;4;0S";
// Primary device attributes: answered "ESC [ ? 6 2 ; 4 ; ... c", 4 for sixels.
constexpr const char *kAttributesQuery = "\033[c";

struct Answers {
    bool answered = false;  // the device attributes came
    bool sixels = false;    // they list attribute 4
    bool kitty = false;     // the kitty query was answered OK
    // The largest sixel image the terminal said it takes; 0 x 0 when it
    // said none.
    int sixel_width = 0, sixel_height = 0;
    std::string typed;      // the bytes that answer nothing: keys
};

// Reads the terminal's bytes as they come, in pieces of any size.
class AnswerReader {
public:
    // True once the device attributes came; bytes after them are typed.
    bool take(const char *p, size_t n);
    // When no more come: a reply cut short is taken for keys.
    Answers finish();

private:
    Answers answers_;
    std::string pending_;  // the start of a reply, or of a key, not yet complete
};

}  // namespace psp
