// The program's spine: the main function and the start-up sequence.
#pragma once

namespace tavro::shell {

// Builds and runs the application; returns the process exit code when the event
// loop ends or start-up fails.
int run(int argc, char** argv);

// True for the one argument "--version": the program prints its version and ends.
bool asks_for_version(int argc, char** argv);

// The main function: runs and ends the process with run's code, or prints the
// version when asked for it.
[[noreturn]] void app_main(int argc, char** argv);

}  // namespace tavro::shell
