#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tessaron::testing {

// The program and its arguments as exec wants them; points into `all`, which must outlive it.
inline std::vector<char*> ArgvOf(std::vector<std::string>& all) {
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// Starts a program with the arguments; its process id, or -1.
inline pid_t Spawn(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv = ArgvOf(all);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// Waits for a program to end; its exit code, or -1 (no such child, or ended by a signal).
inline int WaitExit(pid_t pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program to its end; its exit code, or -1.
inline int RunProgram(const std::string& program, const std::vector<std::string>& args) {
  return WaitExit(Spawn(program, args));
}

// Ends a program started by Spawn and reaps it; its exit code, or -1.
inline int Terminate(pid_t pid) {
  if (pid <= 0) return -1;
  kill(pid, SIGTERM);
  return WaitExit(pid);
}

// Polls until the condition holds or the bound passes; whether it held.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds bound = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace tessaron::testing
