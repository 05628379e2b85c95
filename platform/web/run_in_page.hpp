// The program's entry in a web page: the machine on the page's real clock, its picture on the
// page's canvas, its sound through Web Audio, the page's keys as the PC keyboard's.
#pragma once

namespace pc::web {

// Runs `program` until it ends, then tells the page (which shows the exit screen as DOS left
// it, and the program's kept messages). Returns the program's return code.
int run_in_page(void (*program)());

}  // namespace pc::web
