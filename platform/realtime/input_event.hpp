// One piece of input as every front end on the real clock hands it to the key feeder: a
// keystroke (a BIOS key word and its make code), a key going down or let go on port 0x60, or,
// from a terminal, its answer to one of the front end's feature queries.
#pragma once

#include <cstdint>

namespace pc::realtime {

struct InputEvent {
  enum class Kind : uint8_t {
    key,                 // a keystroke: `word` into the BIOS buffer, `scan` on port 0x60
    key_down,            // a key with no BIOS word (Shift, say): only `scan` on port 0x60
    key_release,         // a key let go: port 0x60 reads `scan` | 0x80
    kitty_flags_report,  // CSI ? flags u: the terminal speaks the kitty keyboard protocol
    device_attributes,   // CSI ? ... c: the answer to a primary device attributes request
    sync_update_report,  // CSI ? 2026 ; value $ y: DECRQM answer for synchronized update
    colour_report,       // DCS 1 $ r ... m ST: DECRQSS answer for the colours set; `value` is
                         // the 24-bit background (0xRRGGBB) it holds, -1 for none
  };
  Kind kind = Kind::key;
  uint16_t word = 0;
  uint8_t scan = 0;
  int value = 0;  // the mode state of a sync_update_report (1 or 2: supported)
  // A key whose release the front end reports when that comes: a window's key, or a
  // terminal's from a CSI sequence with the kitty protocol's event types on. Keys from plain
  // bytes (text, a paste) never are.
  bool from_sequence = false;
  // A key of a paste: text handed over all at once, not keys pressed one by one.
  bool pasted = false;

  bool operator==(const InputEvent&) const = default;
};

}  // namespace pc::realtime
