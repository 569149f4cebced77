// Start-up, the options file and shutdown.
#pragma once

// Creates the application and its seven windows and runs the message loop; returns 0.
int WinMain();
// Creates the seven windows in their order; the first, frmMain, is the main window.
void CreateForms();
// Reads the options file "zelk30.opt" from the current folder into gcDeleteVerify and
// gcAutomaticPreview, creating it with 1, 0 when it is missing.
void ReadOptionsFile();
// Writes the two options into the options file in the start-up folder (gszZelkPath).
void Quit();
