// The terminal front end's input path on the virtual clock: bytes as a terminal sends them,
// read at given machine times, go through the real input decoder and key feeder into the
// machine's keyboard while the program runs. So timing at the keyboard (port 0x60, the BIOS
// buffer) is exact and repeatable, and whole runs take milliseconds.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/keyboard.hpp"
#include "platform/machine.hpp"
#include "platform/realtime/key_feeder.hpp"
#include "platform/terminal/input_decoder.hpp"

namespace pc::terminal {

using realtime::KeyFeeder;
using realtime::KeySink;

class VirtualTerminal : public Host {
 public:
  // `kitty`: the terminal reports key releases (the kitty protocol's event types).
  explicit VirtualTerminal(bool kitty) { feeder_.set_releases_reported(kitty); }

  // One read of `bytes` at machine time `when` (reads in time order).
  void read_at(MachineTime when, std::string bytes) { timed_.push_back({when, std::move(bytes)}); }
  // One read of `bytes` whenever the program next waits for a key with nothing on its way.
  void read_when_waiting(std::string bytes) { on_wait_.push_back(std::move(bytes)); }

  // Runs `program` in a fresh temporary directory. Throws std::runtime_error when the
  // program waits for a key and no read is left, or runs past two minutes of machine time.
  int run(void (*program)()) {
    directory_ =
        std::filesystem::temp_directory_path() /
        ("quarn-virtual-terminal-" + std::to_string(getpid()) + "-" + std::to_string(++runs_));
    std::filesystem::create_directories(directory_);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(directory_);
    Machine machine(*this);
    machine_ = &machine;
    sink_ = std::make_unique<Sink>(machine.keyboard());
    struct Back {
      std::filesystem::path to;
      ~Back() { std::filesystem::current_path(to); }
    } back{before};
    return machine.run(program);
  }
  ~VirtualTerminal() override {
    std::error_code ignored;
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
  }

  const std::vector<Frame>& frames() const { return frames_; }
  const std::filesystem::path& directory() const { return directory_; }
  // Every value port 0x60 took, with the machine time it took it.
  struct PortChange {
    MachineTime when;
    uint8_t scan;
  };
  const std::vector<PortChange>& port_changes() const { return sink_->changes; }

  MachineTime wait_until(MachineTime deadline, bool waiting_for_key) override {
    const MachineTime now = machine_->now();
    if (waiting_for_key && machine_->keyboard().empty() && feeder_.waiting() == 0 &&
        !feeder_.next_due() && (timed_.empty() || timed_.front().when > deadline)) {
      if (on_wait_.empty() && timed_.empty())
        throw std::runtime_error("waits for a key with none to come");
      if (!on_wait_.empty()) {
        timed_.push_front({now, on_wait_.front()});
        on_wait_.pop_front();
      }
    }
    MachineTime until = deadline;
    if (!timed_.empty() && timed_.front().when < until) until = std::max(now, timed_.front().when);
    if (const auto due = feeder_.next_due(); due && *due < until) until = std::max(now, *due);
    if (until > time_limit) throw std::runtime_error("ran past the time limit");
    deliver_input(until);
    return until;
  }
  void present(const Frame& frame) override { frames_.push_back(frame); }
  void deliver_input(MachineTime now) override {
    std::vector<InputEvent> events;
    while (!timed_.empty() && timed_.front().when <= now) {
      const std::string& bytes = timed_.front().bytes;
      decoder_.feed({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, events);
      decoder_.expire(events);  // each read is followed by a silence longer than the Esc timeout
      timed_.pop_front();
    }
    for (const InputEvent& e : events) feeder_.push(e);
    if (!sink_) return;
    sink_->now = now;
    feeder_.pump(now, *sink_);
  }

  static constexpr MachineTime time_limit = 120 * crystal_hz;

 private:
  struct Read {
    MachineTime when;
    std::string bytes;
  };
  struct Sink : KeySink {
    explicit Sink(Keyboard& k) : keyboard(k) {}
    std::size_t room() const override { return static_cast<std::size_t>(keyboard.room()); }
    void put(uint16_t word) override { keyboard.put(word); }
    void set_scan_code(uint8_t code) override {
      keyboard.set_scan_code(code);
      changes.push_back({now, code});
    }
    Keyboard& keyboard;
    MachineTime now = 0;
    std::vector<PortChange> changes;
  };

  Machine* machine_ = nullptr;
  std::unique_ptr<Sink> sink_;
  InputDecoder decoder_;
  KeyFeeder feeder_;
  std::deque<Read> timed_;
  std::deque<std::string> on_wait_;
  std::vector<Frame> frames_;
  std::filesystem::path directory_;
  static inline int runs_ = 0;
};

}  // namespace pc::terminal
