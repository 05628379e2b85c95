// The PC as the program sees it: I/O ports, colour text memory, the interrupt flag, and the
// BIOS and DOS services the program calls. This is the only platform header that app/,
// screen/, appfile/ and player/ include; every call goes to the machine that is running the
// program (see machine.hpp), real or headless, and none of them knows which.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// The PC's character set and the UTF-8 the program's texts are written in: compile-time data
// and pure functions, no call into the machine, so that the program's texts become code page
// 437 through the same table and decoder as the front ends' characters.
#include "platform/cp437.hpp"
#include "platform/utf8.hpp"

namespace pc {

// ---- I/O ports --------------------------------------------------------------------------
// Each access takes one timer input clock of machine time, as on the ISA bus. These names
// are the only ones for the ports, for the program and the devices behind them alike.
constexpr uint16_t pic_command_port = 0x20;      // 8259 command
constexpr uint8_t pic_end_of_interrupt = 0x20;   //   written to it: non-specific EOI
constexpr uint16_t timer_channel_0_port = 0x40;  // 8254 channel 0 reload: low, then high byte
constexpr uint16_t keyboard_data_port = 0x60;    // the last scan code (0x01 Esc make, 0x81 break)
constexpr uint16_t sound_index_port = 0x388;     // sound chip index (write), status (read);
constexpr uint16_t sound_data_port = 0x389;      //   0xFF when no card is present
constexpr uint16_t crtc_index_port = 0x3D4;      // CRT controller index and data
constexpr uint16_t crtc_data_port = 0x3D5;
constexpr uint8_t crtc_start_address_high = 0x0C;  //   display start, high and low byte
constexpr uint8_t crtc_start_address_low = 0x0D;
constexpr uint16_t input_status_port = 0x3DA;   // input status 1
constexpr uint8_t input_status_retrace = 0x08;  //   set during the vertical retrace

uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);

// ---- Colour text memory at segment 0xB800 -----------------------------------------------
// Cells of two bytes, character then attribute, `screen_columns` to a row; the display shows
// `screen_rows` rows from its start. 32 KiB, of which the program uses the first 16,000 bytes.
constexpr int screen_columns = 80;
constexpr int screen_rows = 25;
constexpr std::size_t text_memory_bytes = 32 * 1024;
uint8_t* text_memory();

// ---- The CPU's interrupt flag (CLI / STI) -------------------------------------------------
void disable_interrupts();
void enable_interrupts();

// ---- BIOS ----------------------------------------------------------------------------------
// INT 10h function 00h: set video mode (only 03h, 80 x 25 colour text, is provided).
void bios_set_video_mode(uint8_t mode);
// INT 10h function 01h: cursor shape, first and last scan line (CH, CL).
void bios_set_cursor_shape(uint8_t first_line, uint8_t last_line);
// INT 16h function 00h: waits for a keystroke and removes it from the BIOS key buffer.
// Returns the scan code in the high byte and the character code in the low byte.
uint16_t bios_read_key();

// ---- DOS (INT 21h) -------------------------------------------------------------------------
// Function 09h: print a string ended by '$' at the cursor (CR to column 0, LF one row down).
void dos_print_string(const char* text);

using FileHandle = uint16_t;
// Function 3Ch: create a file in the current directory (one of that name is replaced); the
// name is a NUL-terminated code-page-437 name. No handle means the create failed.
std::optional<FileHandle> dos_create(const char* name, uint8_t attributes);
// Function 40h: write. Returns the number of bytes written, or no value on a failure.
std::optional<uint16_t> dos_write(FileHandle handle, const void* data, uint16_t count);
// Function 3Eh: close: the file is complete on disk under its name. False on a failure, and
// then the file is not there (nor one that a failed write left unfinished).
bool dos_close(FileHandle handle);

// Functions 35h and 25h: get and set an interrupt vector. A handler is entered with
// interrupts disabled; they are enabled again when it returns (IRET).
using InterruptHandler = void (*)();
constexpr uint8_t timer_interrupt_vector = 0x08;  // INT 08h, where IRQ 0 goes
InterruptHandler dos_get_interrupt_vector(uint8_t number);
void dos_set_interrupt_vector(uint8_t number, InterruptHandler handler);

// Function 4Ch: terminate with a return code. Never returns: it unwinds to the host's entry
// point, which restores what it changed and ends the process with the code.
[[noreturn]] void dos_terminate(uint8_t return_code);

// ---- Beyond the PC -------------------------------------------------------------------------
// A message the person must still be able to read after the run (the screen it was printed
// on is cleared again by the exit sequence). The host shows it once the terminal is restored.
void host_keep_message(std::string_view text);

}  // namespace pc
