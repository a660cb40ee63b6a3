// What the benchmarks share: the short mode, and starting the game as a separate process.
#pragma once

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace tf::bench {

// TRIFRET_BENCH_SHORT=1 (the test run's check that every benchmark still gives a figure): the
// benchmarks that play a whole song as a process play only its first seconds.
inline bool short_mode() {
  const char* v = std::getenv("TRIFRET_BENCH_SHORT");
  return v && *v && std::string(v) != "0";
}

// Starts argv[0] with the rest as its arguments; -1 if it could not be started.
inline pid_t spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// Runs it to its end: its exit status, or -1 if it did not start or did not exit by itself; the
// resources it used in *usage when given.
inline int run_process(std::vector<std::string> args, rusage* usage = nullptr) {
  const pid_t pid = spawn(std::move(args));
  if (pid < 0) return -1;
  int status = 0;
  rusage own{};
  if (wait4(pid, &status, 0, usage ? usage : &own) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline double cpu_seconds(const rusage& u) {
  const auto s = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
  };
  return s(u.ru_utime) + s(u.ru_stime);
}

}  // namespace tf::bench
