// Console calls made to fail on purpose (PSP_FAIL), to try the program's
// failure paths. Each such call asks failing(__func__): its name is written
// only in the table of calls.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace psp {

// The calls that can be made to fail, in the table's order.
const std::vector<std::string> &failable_calls();

// Makes these calls fail from now on; at start, before the program runs.
void set_failing(const std::set<std::string> &calls);

// True when the call is to fail. A name missing from the table is a slip of
// the stand-in's own, caught at once.
bool failing(const char *call);

}  // namespace psp
