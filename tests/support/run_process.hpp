// Runs a shell command and collects what it prints, for the tests that drive the binary.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace tf::test {

struct ProcessOutput {
  int status = -1;  // exit status, -1 when it did not exit normally
  std::string out;
};

inline ProcessOutput run_process(const std::string& cmd) {
  ProcessOutput r;
  std::FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int raw = ::pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

}  // namespace tf::test
