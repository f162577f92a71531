// What the browser's host hands the page (page.js) and takes from it.
#pragma once

#include <string>

namespace web {

// Sends the page one line of the program's standard error, or text of the
// call trace; both show below the canvas.
void page_error_line(const std::string &line);
void page_trace(const std::string &text);

// Listens to the display for the page: at every vblank wait, a fiber that
// never waits (fast vblanks) gives the page its turn when due. At start.
void page_listen();

}  // namespace web
