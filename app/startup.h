// Start-up: the application object, the seven windows and the message loop.
#pragma once

// Creates the application and its seven windows and runs the message loop; returns 0.
int WinMain();
// Creates the seven windows in their order; the first, frmMain, is the main window.
void CreateForms();
