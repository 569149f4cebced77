// The preview panel of the browser window.
#pragma once

// Previews the chosen file of the file list in the panel.
void ShowPreview();
// Blanks the panel and processes waiting messages.
void ClearPreviewWindow();
