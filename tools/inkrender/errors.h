// Failures of the render tool: each carries the one-line message the user
// sees and the exit status it ends the run with.
#pragma once

#include <stdexcept>
#include <string>

namespace inkrender {

enum ExitCode : int {
    kExitOk = 0,
    kExitUsage = 1,     // bad command line
    kExitImage = 2,     // an input image cannot be read
    kExitDatabase = 3,  // the database, a preset or the printer model is unusable
    kExitLibrary = 4,   // inkcolor or inkscreen refused a call
    kExitOutput = 5,    // an output file cannot be written
};

// `what` says what is wrong and `todo` what to do about it; the message is
// printed as "inkrender: <what>; <todo>".
class RenderError : public std::runtime_error {
  public:
    RenderError(ExitCode code, const std::string &what, const std::string &todo)
        : std::runtime_error(todo.empty() ? what : what + "; " + todo), code_(code) {}
    ExitCode Code() const { return code_; }

  private:
    ExitCode code_;
};

// A library call that returned a failure status, named with its meaning.
RenderError LibraryError(const std::string &call, int32_t status);

}  // namespace inkrender
