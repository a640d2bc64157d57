// Running part of a test as an ordinary user: permission checks that root passes by right (a
// read-only file, a folder without write access) are only seen by someone without that right.
#pragma once

#include <functional>
#include <string>

// Runs `body` as an unprivileged user and gives its result. A test run by an ordinary user runs
// it in place; one run by root runs it in a child process that has dropped to the user "nobody"
// (uid and gid 65534), so files it must reach need permissions for others. An exception that
// leaves `body` gives "raised: " and its message.
std::string RunUnprivileged(const std::function<std::string()>& body);
