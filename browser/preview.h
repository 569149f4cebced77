// The preview panel of the browser window.
#pragma once

#include <cstdint>

// The preview's size for a picture of width × height: its proportions within 200 × 150,
// the width taken from the truncated height. apply: give the panel that client size too.
void SizePreview(int32_t width, int32_t height, int32_t& previewWidth, int32_t& previewHeight, int apply);
// Previews the chosen file of the file list in the panel.
void ShowPreview();
// Blanks the panel and processes waiting messages.
void ClearPreviewWindow();
