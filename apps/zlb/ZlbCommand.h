// The zlb command: list, add, extract and test ZLB archives through TZLBArchive.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Runs one zlb command line (without the program name). Listings go to Out; messages and the
// progress bar (when Progress is on) go to Err. Returns the exit status: 0 on success, 1 when
// the operation failed, 2 for a usage error.
int RunZlb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           bool progress, int width = 80);
