/*
 * Passes the arguments on as borrowed C strings, which stay valid because the vector that owns
 * them outlives the call.
 */
#include <span>
#include <string>
#include <vector>

#include "app/cli.hpp"
#include "system/process.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = dotsphere::platform::ProgramArguments(argc, argv);
  std::vector<const char*> pointers;
  pointers.reserve(arguments.size());
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  return dotsphere::app::RunCommandLine(pointers);
}
