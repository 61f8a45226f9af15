// SIGTERM, SIGINT and SIGHUP (a desktop logging out, Ctrl+C, a closed terminal or session) as the
// program's exit command: the handler only notes the request, and the main loop, which polls it, ends the way the exit command ends
// it, with the saves of the exit step. A second signal ends the process at once, for a program
// that no longer answers.
#pragma once

namespace platform {

// Installs the handler for the three signals, and ignores SIGPIPE: output to a pipe whose
// reader has gone (a launcher's log, a terminal's pager) fails as a write error instead of
// ending the run, unsaved.
void ListenForExitSignals();
// The signal that asked the program to end since the last call, 0 for none.
int TakeExitSignal();
// Whether such a signal waits to be taken, leaving it there: long waits before the main loop
// runs (a plug-in's trial) give up on it.
bool ExitSignalPending();

}  // namespace platform
