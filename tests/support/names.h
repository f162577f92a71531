// Names of parameterised tests' cases, made from what the case is, so that
// a run's lines say it (gtest allows only letters, digits and underscores).
#pragma once

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// A case told in words: "stack 511" is Stack511, "the default's window"
// TheDefaultsWindow.
inline std::string words_name(std::string_view words) {
    std::string name;
    bool start = true;
    for (unsigned char c : words) {
        if (std::isalnum(c)) {
            name += start ? (char)std::toupper(c) : (char)c;
            start = false;
        } else if (c != '\'') {
            start = true;
        }
    }
    return name.empty() ? "Empty" : name;
}

// A case given as a value or a command line, where every byte may count:
// letters and digits as they are, blanks and a few signs spelled (a minus
// before a digit too), any other run of bytes an underscore, at most 32
// characters. "PSP_SCALE= 3" is PSP_SCALE_Space_3, "--exit-after"
// exit_after.
inline std::string text_name(std::string_view text) {
    std::string name;
    auto separate = [&] {
        if (!name.empty() && name.back() != '_')
            name += '_';
    };
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char c = text[i];
        bool minus = c == '-' && i + 1 < text.size() && std::isdigit((unsigned char)text[i + 1]);
        const char *spelled = minus       ? "Minus"
                              : c == ' '  ? "Space"
                              : c == '\t' ? "Tab"
                              : c == '\n' ? "Newline"
                              : c == '\r' ? "Return"
                              : c == '+'  ? "Plus"
                              : c == '"'  ? "Quote"
                              : c >= 0x80 ? "Byte"
                                          : nullptr;
        if (std::isalnum(c) || c == '_') {
            name += (char)c;
        } else if (spelled) {
            separate();
            name += spelled;
            name += '_';
        } else {
            separate();
        }
    }
    while (!name.empty() && name.front() == '_')
        name.erase(0, 1);
    if (name.size() > 32)
        name.resize(32);
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    if (!name.empty() || text.empty())
        return name.empty() ? "Empty" : name;
    // Signs alone, as "--": each byte in hex.
    for (unsigned char c : text) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "x%02X", c);
        name += hex;
    }
    return name;
}

// A command line's arguments, as one text with spaces between them.
inline std::string text_name(const std::vector<std::string> &args) {
    std::string text;
    for (const std::string &a : args)
        text += (text.empty() ? "" : " ") + a;
    return text_name(text);
}

}  // namespace testing_support
