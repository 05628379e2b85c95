// OPL2 voice programming: every chip access of the player goes through opl_write, which
// paces itself by status reads (6 after the index, 22 after the data) as the chip needs.
#include "player/opl2_voice.hpp"

#include "player/song_module.hpp"

void opl_write(uint8_t reg, uint8_t value) {
  pc::port_out(pc::sound_index_port, reg);
  for (int i = 0; i < 6; ++i) pc::port_in(pc::sound_index_port);
  pc::port_out(pc::sound_data_port, value);
  for (int i = 0; i < 22; ++i) pc::port_in(pc::sound_index_port);
}

void opl_reset() {
  // The probe: timer 1's count register gets 1 by bare port writes (no status-read pacing),
  // then one status read. A card that is not there reads 0xFF, so bit 6 marks it absent.
  // The brief I/O-recovery pauses are the bus time of the port writes themselves: any extra
  // access to the chip's ports would be chip traffic of its own.
  pc::port_out(pc::sound_index_port, 0x02);
  pc::port_out(pc::sound_data_port, 0x01);
  if (pc::port_in(pc::sound_index_port) & 0x40) return;
  chip_present = 1;
  for (int reg = 1; reg <= 255; ++reg) {
    // 0x40..0x5F are the total levels: maximum attenuation, key-scale level 0.
    opl_write(static_cast<uint8_t>(reg), (reg & 0xE0) == 0x40 ? 0x3F : 0x00);
  }
  opl_write(0x01, 0x20);  // waveform selection enabled
}

uint16_t note_fnum(uint8_t note) {
  return note >= 1 && note <= fnum_table.size() ? fnum_table[note - 1] : lowest_fnum;
}

uint16_t pitch_of(uint8_t note, uint8_t octave) {
  return static_cast<uint16_t>(note_fnum(note) - lowest_fnum + (octave & 7) * pitch_per_octave);
}

void write_pitch(int16_t value, uint8_t channel) {
  // Clamped, never wrapped: below 0 is 0, above the top is note 12 of octave 7.
  if (value < 0) value = 0;
  if (value > max_pitch) value = max_pitch;
  uint8_t block = static_cast<uint8_t>(value / pitch_per_octave);
  uint16_t fnum = static_cast<uint16_t>(value % pitch_per_octave + lowest_fnum);
  opl_write(static_cast<uint8_t>(0xA0 + channel), fnum & 0xFF);
  opl_write(static_cast<uint8_t>(0xB0 + channel),
            static_cast<uint8_t>(block << 2 | fnum >> 8 | 0x20));
}

void set_operator_levels(PlayerState& state, uint8_t channel) {
  uint8_t tens = state.event_param / 10;
  uint8_t units = state.event_param % 10;
  // Tens 10..12 (parameters 100..127) wrap within the 6-bit level: 57, 50, 43.
  if (tens != 0) state.carrier_level[channel] = (63 - 7 * tens) & 63;
  if (units != 0) state.modulator_level[channel] = static_cast<uint8_t>(63 - 7 * units);
}

void note_on(std::span<const uint8_t> module, PlayerState& state, uint8_t channel) {
  uint8_t instrument = state.event_instrument;
  if (instrument == 0) return;
  auto reg = [&](int index) { return instrument_reg(module, instrument, index); };
  state.modulator_level[channel] = reg(1) & 0x3F;
  state.carrier_level[channel] = reg(6) & 0x3F;
  if (state.event_effect == 3) set_operator_levels(state, channel);

  uint8_t m = operator_table[channel] - 0x20;
  uint8_t c = m + 3;
  for (int group = 0; group < 4; ++group) {  // 0x20, 0x40, 0x60, 0x80: modulator, then carrier
    uint8_t base = static_cast<uint8_t>(0x20 * (group + 1));
    opl_write(base + m, reg(group));
    opl_write(base + c, reg(group + 5));
  }
  opl_write(0xE0 + m, reg(4));
  opl_write(0xE0 + c, reg(9));
  update_volume(module, state, channel);
  opl_write(static_cast<uint8_t>(0xC0 + channel), reg(10));

  // Key off and at once key on again, so the envelopes restart. The frequency carries no
  // pitch offset.
  uint16_t fnum = note_fnum(state.event_note);
  uint8_t octave = state.event_octave & 7;
  opl_write(static_cast<uint8_t>(0xA0 + channel), fnum & 0xFF);
  opl_write(static_cast<uint8_t>(0xB0 + channel), static_cast<uint8_t>(fnum >> 8));
  opl_write(static_cast<uint8_t>(0xB0 + channel),
            static_cast<uint8_t>(fnum >> 8 | octave << 2 | 0x20));
}

void update_volume(std::span<const uint8_t> module, PlayerState& state, uint8_t channel) {
  ChannelState& ch = state.channels[channel];
  if (ch.instrument == 0) return;
  // A volume above 63 (only from a broken module) counts as full volume.
  uint8_t volume = ch.volume < volume_curve.size() ? ch.volume : 63;
  int attenuation = 63 - volume_curve[volume];
  uint8_t m = operator_table[channel] - 0x20;
  uint8_t c = m + 3;
  uint8_t carrier_ksl = instrument_reg(module, ch.instrument, 6) & 0xC0;
  uint8_t modulator_ksl = instrument_reg(module, ch.instrument, 1) & 0xC0;
  // Levels are capped at 63 (silent), never wrapped.
  int carrier = std::min(attenuation + state.carrier_level[channel], 63);
  opl_write(0x40 + c, static_cast<uint8_t>(carrier | carrier_ksl));
  if (instrument_reg(module, ch.instrument, 10) & 0x01) {
    int modulator = std::min(attenuation + state.modulator_level[channel], 63);
    opl_write(0x40 + m, static_cast<uint8_t>(modulator | modulator_ksl));
  } else {
    // Frequency modulation: only the carrier sounds, so the modulator keeps its base level.
    opl_write(0x40 + m, static_cast<uint8_t>(modulator_ksl | state.modulator_level[channel]));
  }
}
