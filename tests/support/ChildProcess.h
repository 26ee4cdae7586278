#pragma once

// Runs a piece of a test in a child process: for faults that would otherwise hang or end the
// test program (a blocking open, a file size limit), and for permission checks, which root
// passes whatever the mode bits say, so the child gives up root first.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Tavric {

inline constexpr uid_t UnprivilegedId = 65534;  // nobody, nogroup

enum class ChildUser { Same, Unprivileged };

// The child's exit code (`body` returns it), or 128 + the signal that ended it. The child is
// killed by SIGALRM after `seconds`, so a hang fails instead of stopping the test.
template <typename Body>
int RunInChild(Body body, ChildUser user = ChildUser::Same, unsigned seconds = 10) {
  const pid_t child = fork();
  if (child == 0) {
    alarm(seconds);
    if (user == ChildUser::Unprivileged && geteuid() == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(UnprivilegedId) != 0 || setuid(UnprivilegedId) != 0)
        _exit(125);
    }
    _exit(body());
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace Tavric
