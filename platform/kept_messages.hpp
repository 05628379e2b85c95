// The messages the program kept for the person (a file it could not write, say), said on
// standard error by either front end once its screen is given back.
#pragma once

#include "platform/machine.hpp"

namespace pc {

// One line each, in the order kept; the platform's reason for the last file failure goes
// beside the last message, the program's own account of that failure (its failure ending
// comes straight after it), or on a line of its own after them.
void say_kept_messages(const Machine& machine);

}  // namespace pc
