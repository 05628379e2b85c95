// Text memory, the CRT controller's start address latch, mode 3, the frames the host sees,
// and DOS print string's teletype output.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/display.hpp"
#include "platform/headless.hpp"
#include "platform/pc.hpp"

namespace {

// Waits for a level of bit 3 of port 0x3DA, not for an edge: if the bit already has the wanted
// value it returns at once. Catching a whole retrace therefore takes two calls, true and then
// false.
void wait_bit(bool set) {
  while (((pc::port_in(0x3DA) & 8) != 0) != set) {
  }
}

// The start address counts Cells, not bytes, and goes out in two halves, each selected through the
// index port first: 880 is 0x0370, so register 0x0C gets 0x03 and 0x0D gets 0x70.
void write_start(uint16_t cell) {
  pc::port_out(0x3D4, 0x0C);
  pc::port_out(0x3D5, static_cast<uint8_t>(cell >> 8));
  pc::port_out(0x3D4, 0x0D);
  pc::port_out(0x3D5, static_cast<uint8_t>(cell));
}

TEST(Crtc, NewDisplayStartShowsFromTheNextRetraceStart) {
  // Static, so that the lambda can set it without a capture.
  static pc::MachineTime written_at = 0;
  pc::HeadlessMachine machine;
  machine.run([] {
    uint8_t* memory = pc::text_memory();
    memory[880 * 2] = 'Q';    // row 11, column 0
    memory[16383 * 2] = 'W';  // the last Cell: after it the CRTC wraps to Cell 0
    wait_bit(true);
    wait_bit(false);  // just after frame 0's retrace
    write_start(880);
    written_at = pc::current_machine().now();
    wait_bit(true);
    wait_bit(false);
    write_start(16383);
    // One more retrace must begin before the program ends, or there would be no frame showing
    // start 16383.
    wait_bit(true);
    wait_bit(false);
    pc::dos_terminate(0);
  });
  const auto& frames = machine.frames();
  ASSERT_GE(frames.size(), 3u);
  // Frame 0 was taken before the first write, so its start is still 0; the write made after that
  // retrace shows only in frame 1.
  EXPECT_LT(frames[0].time, written_at);
  EXPECT_EQ(frames[0].display_start, 0);
  EXPECT_EQ(frames[1].display_start, 880);
  EXPECT_EQ(pc::frame_char(frames[1], 0, 0), 'Q');
  EXPECT_EQ(frames[2].display_start, 16383);
  EXPECT_EQ(pc::frame_char(frames[2], 0, 0), 'W');
  // Column 1 is Cell (16383 + 1) mod 16384 = 0, which the program never wrote, so it is still a
  // blank with attribute 0x07.
  EXPECT_EQ(pc::frame_char(frames[2], 0, 1), ' ');
  EXPECT_EQ(pc::frame_attribute(frames[2], 0, 1), 0x07);
}

// Whether the next retrace would show a frame's picture again, after one change each.
TEST(Display, WouldShowTheLastFrameUntilCellsStartOrCursorChange) {
  struct Case {
    const char* change;
    void (*apply)(pc::Display&);
    bool same;
  };
  // clang-format off
  const Case cases[] = {
      {.change = "nothing", .apply = [](pc::Display&) {}, .same = true},
      {.change = "a character in the bottom row",
       .apply = [](pc::Display& d) { d.text_memory()[(16382 + 1999 - 16384) * 2] = 'x'; }, .same = false},
      {.change = "an attribute", .apply = [](pc::Display& d) { d.text_memory()[16383 * 2 + 1] = 0x1F; },
       .same = false},
      {.change = "a Cell below the shown rows", .apply = [](pc::Display& d) { d.text_memory()[2000 * 2] = 'x'; },
       .same = true},
      {.change = "the start address, not yet latched",
       .apply = [](pc::Display& d) {
         // Only the low byte changes, taking the programmed start from 0x3FFE to 0x3F00. With no
         // latch after it, would_show has to take the programmed start into account, not just the
         // latched one.
         d.write_crtc_index(0x0D);
         d.write_crtc_data(0x00);
       },
       .same = false},
      {.change = "the cursor position", .apply = [](pc::Display& d) { d.set_cursor_position(3, 4); },
       .same = false},
      {.change = "the cursor shape", .apply = [](pc::Display& d) { d.set_cursor_shape(0x2000); }, .same = false},
  };
  // clang-format on
  for (const Case& c : cases) {
    // A fresh display for each case keeps one change from leaking into the next.
    pc::Display display;
    // From Cell 16382 the 25 rows wrap around the end of text memory.
    display.write_crtc_index(0x0C);
    display.write_crtc_data(0x3F);
    display.write_crtc_index(0x0D);
    display.write_crtc_data(0xFE);
    // Latched before the frame is taken, so any difference found later comes from the case's own
    // change.
    display.latch_display_start();
    const pc::Frame shown = display.frame(0, 0);
    // The picture covers Cells 16382, 16383 and 0 to 1997, so writes to 1997 and 16383 must count
    // while one to 2000 must not.
    c.apply(display);
    EXPECT_EQ(display.would_show(shown), c.same) << c.change;
  }
}

TEST(Display, ModeThreeBlanksAllMemoryHomesTheCursorAndResetsTheStart) {
  pc::Display display;
  std::memset(display.text_memory(), 0xAB, pc::text_memory_bytes);
  display.write_crtc_index(0x0C);
  display.write_crtc_data(0x07);
  // Brings the shown start to 0x0700 as well; otherwise the check for 0 after the mode set would
  // prove nothing.
  display.latch_display_start();
  display.set_cursor_position(5, 9);
  display.set_cursor_shape(0x0800);
  display.set_mode_3();
  for (std::size_t i = 0; i < pc::text_memory_bytes; i += 2) {
    ASSERT_EQ(display.text_memory()[i], 0x20) << i;
    ASSERT_EQ(display.text_memory()[i + 1], 0x07) << i;
  }
  EXPECT_EQ(display.display_start(), 0);
  // A programmed start left over here would come into view at the next latch.
  EXPECT_EQ(display.programmed_start(), 0);
  EXPECT_EQ(display.cursor_row(), 0);
  EXPECT_EQ(display.cursor_column(), 0);
  EXPECT_EQ(display.cursor_shape(), 0x0607);
}

TEST(Frame, CursorVisibility) {
  struct Case {
    uint16_t shape;
    bool visible;
  };
  // The high byte holds the first scan line and the low byte the last. 0x0800 starts below its end
  // and 0x2607 has the disable bit 0x20 set, so both hide the cursor; 0x0000 is still one line
  // high.
  for (const Case c :
       {Case{.shape = 0x0607, .visible = true}, Case{.shape = 0x0800, .visible = false},
        Case{.shape = 0x2607, .visible = false}, Case{.shape = 0x0000, .visible = true},
        Case{.shape = 0x0E0F, .visible = true}}) {
    pc::Frame frame;
    frame.cursor_shape = c.shape;
    EXPECT_EQ(frame.cursor_visible(), c.visible) << std::hex << c.shape;
  }
}

TEST(DosPrintString, TeletypeKeepsAttributesAndMovesTheCursor) {
  pc::HeadlessMachine machine;
  machine.run([] {
    pc::text_memory()[1] = 0x4E;  // Cell 0's attribute survives printing over it
    // The return puts C over A. The two line feeds keep column 1, so D lands at row 2, column 1
    // and leaves the cursor in column 2; the dollar sign ends the string.
    pc::dos_print_string("AB\rC\n\nD$ not printed");
    pc::dos_terminate(0);
  });
  const pc::Frame screen = machine.machine().current_frame();
  EXPECT_EQ(pc::frame_row_text(screen, 0).substr(0, 3), "CB ");
  EXPECT_EQ(pc::frame_attribute(screen, 0, 0), 0x4E);
  EXPECT_EQ(pc::frame_char(screen, 2, 1), 'D');
  EXPECT_EQ(screen.cursor_row, 2);
  EXPECT_EQ(screen.cursor_column, 2);
  // The printed record keeps the control characters and the overwritten A, but not the dollar
  // sign.
  EXPECT_EQ(machine.printed(), "AB\rC\n\nD");
}

TEST(DosPrintString, ScrollsAtTheBottomRowAndWrapsLongLines) {
  pc::HeadlessMachine machine;
  machine.run([] {
    pc::text_memory()[0] = 'T';  // row 0 scrolls away
    pc::dos_print_string("first\r\n$");
    // The cursor starts these on row 1: 23 line feeds reach row 24 and the last one scrolls.
    for (int i = 0; i < 24; ++i) pc::dos_print_string("\n$");
    // 85 characters from column 0 of the bottom row: wraps, scrolling once more.
    pc::dos_print_string(
        "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234$");
    pc::dos_terminate(0);
  });
  const pc::Frame screen = machine.machine().current_frame();
  // "first" was on row 1 and went up two rows, off the top.
  EXPECT_EQ(pc::frame_row_text(screen, 0), std::string(80, ' '));
  EXPECT_EQ(pc::frame_row_text(screen, 23).substr(0, 10), "0123456789");
  // Of the 85 characters, 80 fill a row that the wrap scrolls up to row 23; the other five stay
  // here, leaving the cursor in column 5.
  EXPECT_EQ(pc::frame_row_text(screen, 24).substr(0, 6), "01234 ");
  EXPECT_EQ(screen.cursor_row, 24);
  EXPECT_EQ(screen.cursor_column, 5);
}

}  // namespace
