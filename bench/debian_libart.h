// Debian's binary libart, loaded beside the patched one that the program
// links: its own symbols bound within itself, reached through pointers.
#pragma once

#include <string>

#include <libart_lgpl/art_render_gradient.h>
#include <libart_lgpl/art_render_svp.h>
#include <libart_lgpl/art_svp.h>
#include <libart_lgpl/art_svp_vpath.h>

struct DebianLibart {
    decltype(&art_svp_from_vpath) svp_from_vpath;
    decltype(&art_render_new) render_new;
    decltype(&art_render_svp) render_svp;
    decltype(&art_render_gradient_linear) render_gradient_linear;
    decltype(&art_render_invoke) render_invoke;
    decltype(&art_svp_free) svp_free;
};

// False, with why set, when the library or one of its calls is missing.
bool load_debian_libart(DebianLibart &lib, std::string &why);
