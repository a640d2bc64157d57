/*
 * Starts programs detached from the updater and sends the running main program a notice over a
 * Unix datagram socket. StartDetached forks twice, so the started program runs in a new session
 * and is not the updater's child. A close-on-exec pipe tells it whether exec failed.
 * NotifyMainProgram gets its socket path from NotifyEndpoint and checks that file before it sends
 * one short datagram.
 */
#include "updater/Launch.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

bool StartDetached(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& folder) {
  // argv is built before fork from a local copy whose buffers live until exec; execv needs the
  // closing null pointer.
  std::vector<std::string> args;
  args.push_back(program);
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The grandchild reports a failed exec through the pipe; a successful exec closes it.
  int report[2];
  // O_CLOEXEC closes the write end in the grandchild when exec succeeds, so the parent's read then
  // sees end of file.
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (child == 0) {
    ::setsid();
    pid_t grandchild = ::fork();
    // The intermediate child exits at once (1 when the second fork failed), which leaves the
    // grandchild in the new session with no parent waiting on it.
    if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
    int code = 0;
    if (::chdir(folder.c_str()) == 0) {
      ::execv(program.c_str(), argv.data());
    }
    // Reached only when chdir failed or execv returned; errno goes through the pipe to the parent.
    code = errno;
    ssize_t ignored = ::write(report[1], &code, sizeof code);
    (void)ignored;
    ::_exit(127);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int code = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &code, sizeof code);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  // Success needs exit status 0 from the intermediate child and an empty read; got is sizeof code
  // when the grandchild wrote an errno.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

std::string NotifyEndpoint(long number) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Empty for number 0, an unset runtime variable or a relative one; number 7 gives a path ending
  // in "-7.sock" inside the runtime folder.
  if (number == 0 || !runtime || runtime[0] != '/') return std::string();
  return std::string(runtime) + "/kavelon-" + std::to_string(number) + ".sock";
}

bool NotifyMainProgram(long number) {
  std::string path = NotifyEndpoint(number);
  // Rejecting equal sizes leaves room for the terminating zero, which the zero-initialized address
  // supplies after memcpy.
  if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path)) return false;
  struct stat info;
  // lstat does not follow links, so a symlink fails S_ISSOCK; the socket must also belong to the
  // real user id.
  if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::getuid())
    return false;
  // Non-blocking, so a full queue on a socket nobody reads makes sendto fail instead of wait.
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  static const char kMessage[] = "1040";
  // The length leaves out the array's trailing zero; only a complete send counts as sent.
  bool sent = ::sendto(fd, kMessage, sizeof kMessage - 1, MSG_NOSIGNAL,
                       reinterpret_cast<sockaddr*>(&address),
                       sizeof address) == static_cast<ssize_t>(sizeof kMessage - 1);
  ::close(fd);
  return sent;
}
