// The slide show of the chosen pictures of the browser's file list.
#pragma once

// The SlideShow command of the file list's popup menu; returns when the show has ended.
void StartSlideShow();
