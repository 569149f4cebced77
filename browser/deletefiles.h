// Deleting the chosen files of the browser's file list.
#pragma once

void DeleteGraphicFiles();
