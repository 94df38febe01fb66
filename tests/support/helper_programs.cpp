#include "helper_programs.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <thread>

#include "private_environment.hpp"

namespace dotsphere::testing_support {

// Everything the child needs is made before fork, since the test may have other threads.
int StartHelper(const std::vector<std::string>& environment, std::vector<std::string> arguments,
                const std::filesystem::path& folder) {
  std::vector<std::string> variables = EnvironmentWith(environment);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const std::string where = folder.string();
  const pid_t test = getpid();
  const int pid = fork();
  if (pid == 0) {
    // A helper goes with the test, also with one killed (a timeout), rather than run on behind
    // it. The signal comes when the thread that started the helper ends: the tests' own one.
    // A program with a file capability would drop it at exec: kwin's copy has none.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != test) _exit(126);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    if (!where.empty() && chdir(where.c_str()) != 0) _exit(126);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

bool WaitUntil(const std::function<bool()>& condition, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace dotsphere::testing_support
