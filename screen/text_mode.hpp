// The bottom layer of the text screen: text mode, cursor shape, the hardware scroll (display
// start), and the waits that pace every drawing step by the vertical retrace. The Esc watch
// in wait_retrace_or_escape ends the program through the exit sequence.
#pragma once

#include <cstdint>

// BIOS mode 3: 80 x 25 colour text, memory blank (spaces in 0x07), display start 0, cursor
// at row 0, column 0 with the BIOS default shape.
void set_text_mode();
// Cursor shape 0x0800 (first line 8 after last line 0): no cursor shows.
void hide_cursor();
// Cursor shape 0x0607: the usual underline cursor.
void show_cursor();
// Makes `cell` the top-left Cell of the screen from the next frame on (CRTC 0x0C, then 0x0D).
void set_display_start(uint16_t cell);
// Returns when a vertical retrace ends: within the frame if called during a retrace,
// otherwise exactly one frame after the previous call returned.
void wait_retrace();
// As wait_retrace, but reads the keyboard port before every status read and enters the exit
// sequence (never returning) while Esc is the last key event.
void wait_retrace_or_escape();
