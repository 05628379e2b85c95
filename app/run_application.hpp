// The program: one fixed sequence from the start of the music to the exit sequence.
#pragma once

// Never returns; it ends the process through exit_sequence.
[[noreturn]] void run_application();
