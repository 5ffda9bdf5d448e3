#pragma once

// The program: single-instance test, application title, skin settings, main window and
// message loop. Returns the process's exit code (0 also when another instance runs).
int ProgramMain(int argc, char **argv);
