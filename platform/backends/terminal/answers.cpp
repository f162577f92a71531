#include "platform/backends/terminal/answers.h"

#include <cstdio>
#include <cstring>

namespace psp {

namespace {

constexpr char kEsc = '\033';

// Whether a kitty graphics reply ("Gi=31;OK") says yes to our query.
bool kitty_yes(const std::string &reply) {
    return reply.rfind("Gi=31;", 0) == 0 && reply.compare(reply.size() - 3, 3, ";OK") == 0;
}

// Whether the attributes ("?62;4;22") list 4.
bool lists_sixels(const std::string &attributes) {
    size_t start = 1;
    for (;;) {
        size_t end = attributes.find(';', start);
        if (attributes.compare(start, end == std::string::npos ? std::string::npos : end - start, "4") == 0)
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

// The size a sixel geometry answer ("?2;0;1000;650") gives: false for
// another answer, or a failure.
bool sixel_size(const std::string &reply, int &width, int &height) {
    unsigned w = 0, h = 0;
    int end = 0;
    if (sscanf(reply.c_str(), "?2;0;%u;%u%n", &w, &h, &end) != 2 || (size_t)end != reply.size() || w == 0 ||
        h == 0 || w > 1u << 16 || h > 1u << 16)
        return false;
    width = (int)w, height = (int)h;
    return true;
}

}  // namespace

bool AnswerReader::take(const char *p, size_t n) {
    if (answers_.answered) {
        answers_.typed.append(p, n);
        return true;
    }
    std::string &s = pending_;
    s.append(p, n);
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] != kEsc) {
            answers_.typed += s[i++];
            continue;
        }
        if (i + 1 == s.size())
            break;  // its rest may come
        if (s[i + 1] == '_') {
            // An application program command, up to the string terminator.
            size_t end = s.find("\033\\", i + 2);
            if (end == std::string::npos)
                break;
            if (kitty_yes(s.substr(i + 2, end - i - 2)))
                answers_.kitty = true;
            i = end + 2;
            continue;
        }
        if (s[i + 1] != '[') {
            answers_.typed += s[i++];  // Esc, or Alt with a key
            continue;
        }
        // A control sequence: parameters and intermediates, then its final byte.
        size_t j = i + 2;
        while (j < s.size() && s[j] >= 0x20 && s[j] <= 0x3f)
            j++;
        if (j == s.size())
            break;
        if (s[j] == 'c' && s[i + 2] == '?') {
            answers_.answered = true;
            answers_.sixels = lists_sixels(s.substr(i + 2, j - i - 2));
            answers_.typed += s.substr(j + 1);
            s.clear();
            return true;
        }
        if (s[j] == 'S' && s[i + 2] == '?') {
            // The largest of the sizes answered: the now and the most.
            int width = 0, height = 0;
            if (sixel_size(s.substr(i + 2, j - i - 2), width, height) &&
                (long)width * height > (long)answers_.sixel_width * answers_.sixel_height)
                answers_.sixel_width = width, answers_.sixel_height = height;
            i = j + 1;
            continue;
        }
        // A key (an arrow, a function key); a sequence cut by a control
        // byte is a key of its own.
        size_t end = s[j] >= 0x40 && s[j] <= 0x7e ? j + 1 : j;
        answers_.typed += s.substr(i, end - i);
        i = end;
    }
    s.erase(0, i);
    return false;
}

Answers AnswerReader::finish() {
    answers_.typed += pending_;
    pending_.clear();
    return answers_;
}

}  // namespace psp
