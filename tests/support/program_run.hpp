// Runs the program on a headless machine as DOS runs a program it has just loaded: its
// variables as at load, whatever a run before in this process left in them.
#pragma once

#include "app/loaded_data.hpp"
#include "platform/headless.hpp"

namespace test_support {

inline int run_as_loaded(pc::HeadlessMachine& machine, void (*program)()) {
  restore_loaded_data();
  return machine.run(program);
}

}  // namespace test_support
