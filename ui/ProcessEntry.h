#pragma once

// The desktop program from process entry to its end: the identity block, the development
// switch, the single-instance lock with bring-forward, the main window and its closing rules.
// Returns the process's exit code.
int RunDesktop(int argc, char** argv);
