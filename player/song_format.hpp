// The SongModule byte layout: where each field of the format lies. One place for both sides
// of the format: the player that reads a module in place and the packer that builds the
// embedded one.
#pragma once

#include <array>
#include <cstdint>

constexpr uint16_t instruments_offset = 48;  // 26 instrument records after two header fields
constexpr uint16_t instrument_slots = 26;
constexpr uint16_t instrument_record_size = 34;  // a 23-byte name, then 11 register bytes
constexpr uint16_t instrument_name_size = 23;
constexpr uint16_t instrument_regs_offset = 71;  // instrument i's 11 register bytes: 71 + 34(i-1)
constexpr uint16_t song_length_offset = 932;
constexpr uint16_t last_pattern_offset = 933;
constexpr uint16_t order_list_offset = 934;
constexpr uint16_t order_list_size = 128;
constexpr uint16_t signature_offset = 1062;
constexpr uint16_t format_version_offset = 1071;
constexpr uint16_t pattern_table_offset = 1072;
constexpr uint16_t pattern_entry_size = 18;  // nine 16-bit track numbers

constexpr std::array<uint8_t, 9> module_signature{0x3C, 0x6F, 0xEF, 0x51, 0x55,
                                                  0xEE, 0x52, 0x6F, 0x52};
constexpr uint8_t format_version = 0x11;

constexpr int channels_per_pattern = 9;
constexpr int rows_per_track = 64;
static_assert(instruments_offset + instrument_name_size == instrument_regs_offset);
