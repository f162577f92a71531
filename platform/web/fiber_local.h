// Built into the browser's copy of the model: its thread_local variables
// (the thread a call comes from, the name the trace gives it) go into one
// section, which platform/web/threads.cpp keeps a copy of for each fiber.
// Without threads the compiler makes thread_local variables plain globals,
// which every fiber would share.
#pragma once

#define thread_local __attribute__((section("gd_fiber_locals")))
