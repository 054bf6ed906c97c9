#pragma once
// Timestamps of the steps between the program's start and its first painted preview, for finding
// what the launch waits on. Printed to standard error only when the environment variable
// VORLEN_LAUNCH_TRACE is set (to anything but "0"); otherwise a mark costs one branch.
//
// Each line reads "launch +<ms> <what>", the milliseconds since the process started (from the
// kernel's start time, so the loader's and static initialisers' share is counted too).

namespace foundation {

// Prints one timestamped line naming `what` when tracing is on. Any thread.
void launchMark(const char* what);

} // namespace foundation
