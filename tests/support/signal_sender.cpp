// Sends a running program the real-time signal with which its interrupt asks
// the run's thread for its frames, as other processes may:
//   signal_sender PID once    one signal of each kind below, then ends
//   signal_sender PID flood   the kinds in turn, as fast as it can, until it
//                             is stopped or the program is gone
// The kinds: a queued signal carrying the value 0x1234 (the one that crashed
// the program), the same value queued with the program's own process id
// forged as its sender, a signal sent to the program's main thread, and a
// plain kill.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

void* const stray_value = reinterpret_cast<void*>(0x1234);

int queue_stray(pid_t pid) {
  sigval value{};
  value.sival_ptr = stray_value;
  return sigqueue(pid, SIGRTMIN, value);
}

// As the program's own pthread_sigqueue fills it in, but from outside.
int queue_forged(pid_t pid) {
  siginfo_t info;
  std::memset(&info, 0, sizeof info);
  info.si_signo = SIGRTMIN;
  info.si_code = SI_QUEUE;
  info.si_pid = pid;
  info.si_uid = getuid();
  info.si_value.sival_ptr = stray_value;
  return static_cast<int>(syscall(SYS_rt_sigqueueinfo, pid, SIGRTMIN, &info));
}

int to_main_thread(pid_t pid) { return static_cast<int>(syscall(SYS_tgkill, pid, pid, SIGRTMIN)); }

int plain_kill(pid_t pid) { return kill(pid, SIGRTMIN); }

constexpr int (*kinds[])(pid_t) = {queue_stray, queue_forged, to_main_thread, plain_kill};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: signal_sender PID once|flood\n");
    return 2;
  }
  const pid_t pid = static_cast<pid_t>(std::atol(argv[1]));
  const bool flood = std::string_view(argv[2]) == "flood";
  for (;;) {
    for (auto send : kinds) {
      // A full signal queue only holds the next queued one back.
      if (send(pid) != 0 && errno != EAGAIN) {
        if (errno == ESRCH) return 0;
        std::perror("signal_sender");
        return 1;
      }
    }
    if (!flood) return 0;
  }
}
