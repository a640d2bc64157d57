/*
 * Runs body directly when not root. As root, it forks a child that drops its supplementary groups,
 * gid and uid to 65534, runs body, and writes the result string into a pipe. The parent reads the
 * pipe until end of file, then reaps the child.
 */
#include "tests/support/Unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>

namespace {

constexpr uid_t kNobody = 65534;

std::string Guarded(const std::function<std::string()>& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    return std::string("raised: ") + e.what();
  }
}

}  // namespace

std::string RunUnprivileged(const std::function<std::string()>& body) {
  if (::geteuid() != 0) return Guarded(body);
  int channel[2];
  if (::pipe(channel) != 0) return "raised: no pipe to the unprivileged child";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    std::string result;
    // setgroups and setgid must come before setuid; after setuid the process no longer has the
    // right to change them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
      result = "raised: cannot drop to the user nobody";
    else
      result = Guarded(body);
    for (size_t done = 0; done < result.size();) {
      ssize_t n = ::write(channel[1], result.data() + done, result.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string result;
  char buffer[4096];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
    result.append(buffer, static_cast<size_t>(n));
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return result;
}
