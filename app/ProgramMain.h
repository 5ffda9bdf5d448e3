#pragma once

// The program: single-instance test, application title, skin settings, main window and
// message loop. Returns the process's exit code (0 also when another instance runs).
int ProgramMain(int argc, char **argv);

// How the program draws, set before the application object exists: pages through the
// browser engine's software compositor, no OpenGL driver loaded at start.
void PrepareRendering();
