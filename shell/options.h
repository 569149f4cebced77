// The options file: read at start-up, written at shutdown.
#pragma once

// Reads the options file "zelk30.opt" from the current folder into gcDeleteVerify and
// gcAutomaticPreview, creating it with 1, 0 when it is missing.
void ReadOptionsFile();
// Writes the two options into the options file in the start-up folder (gszZelkPath).
void Quit();
