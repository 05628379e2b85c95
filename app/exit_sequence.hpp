// The one way out of the program: from the normal end, from an Esc seen at any depth, and
// from a failure to write the application file.
#pragma once

// Clears the screen, writes the title and credits lines invisibly, stops the music, sweeps
// the two lines into colour with interrupts masked, shows the cursor and terminates with
// return code 0. Whatever called it is abandoned: it never returns.
[[noreturn]] void exit_sequence();
