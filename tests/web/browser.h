// The page that make web builds, served as make run-web serves it and
// loaded in Debian's headless Chromium, and the oracle its pictures must
// match.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace web_test {

// tools/serve-web.py serving the page on a free port, for the object's life.
class Server {
public:
    Server();
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;
    // The page's address with the given query ("exit-after=60&vblank=fast").
    std::string url(const std::string &query) const;

private:
    pid_t pid_ = -1;
    std::string base_;
};

// Headless Chromium, driven through tests/web/chromium.py. Each call fails
// the test (throws) when the browser says it could not.
class Browser {
public:
    Browser();
    ~Browser();
    Browser(const Browser &) = delete;
    Browser &operator=(const Browser &) = delete;
    void open(const std::string &url);
    // The value of a JavaScript expression, as text.
    std::string eval(const std::string &js);
    // Waits until the expression is truthy; its value.
    std::string wait(double seconds, const std::string &js);
    // Presses a key: Space . Right s q Esc.
    void key(const std::string &name);
    // Saves the page's downloads in folder.
    void downloads(const std::string &folder);
    // Makes the window width x height CSS pixels, ratio device pixels each.
    void screen(int width, int height, double ratio);

private:
    std::string ask(const std::string &command);
    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    std::string pending_;
};

// The page ended: the exit status it shows, waited for.
int ended_status(Browser &b, double seconds = 60);

// The PNG bytes of a data: URL (data:image/png;base64,...).
std::string png_of_data_url(const std::string &url);

// The desktop renderer's picture after `frames` frames: testLibart drawn
// with Debian's binary libart into zeroed video memory, from the browser C
// library's rand sequence, cut to the 480 x 272 RGB bytes the display shows.
std::vector<unsigned char> oracle_picture(int frames);

// Fails the test unless the PNG bytes decode to oracle_picture(frames).
void expect_oracle_picture(const std::string &png, int frames);

}  // namespace web_test
