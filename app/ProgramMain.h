#pragma once

// The program: single-instance test, application title, skin settings, main window and
// message loop. Returns the process's exit code (0 also when another instance runs).
int ProgramMain(int argc, char **argv);

// What the browser engine takes from the environment, set before the application object
// and any thread exist: pages drawn by its software compositor, no OpenGL driver loaded at
// start, one renderer process per site, and for root no sandbox (said in one line on
// standard error).
void PrepareBrowserEngine();

// False, once the user has been told, when the browser engine would end the process as
// it starts because a file of its own is missing. Needs the application object.
bool BrowserEngineFound();
