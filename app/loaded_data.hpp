// The program's variables as DOS loads the program: a new process has them so already; a
// second run in the same process (a test, the show the tools record) puts them back first.
#pragma once

// Sets every variable of the program that a run changes to its value at load: the title and
// the file header as stored, the answer lists and the player's state and variables zero.
void restore_loaded_data();
