// The seam between the page's script (page/quarnapp-page.js) and the machine: the calls the
// machine makes of the page (EM_JS, the one asynchronous one the sleep) and the calls the page
// makes of the machine (exported functions), all on the page's main thread. The page calls in
// only while the machine sleeps or before it runs, never in the middle of a step.
#include "platform/web/run_in_page.hpp"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/cp437.hpp"
#include "platform/machine.hpp"
#include "platform/web/page_audio.hpp"
#include "platform/web/page_picture.hpp"
#include "platform/web/web_host.hpp"
#include "platform/web/web_keys.hpp"

namespace {

EM_ASYNC_JS(void, page_sleep, (double milliseconds), { await Module.page.sleep(milliseconds); });
EM_JS(void, page_frame_waiting, (), { Module.page.frameWaiting(); });
EM_JS(int, page_has_audio, (), { return Module.page.hasAudio ? 1 : 0; });
EM_JS(void, page_ended, (int code, const char* messages),
      { Module.page.ended(code, UTF8ToString(messages)); });

class BrowserPage : public pc::web::Page {
 public:
  void sleep(double milliseconds) override { page_sleep(milliseconds); }
  void frame_waiting() override { page_frame_waiting(); }
};

// What one run has; the page reaches it through the exported functions below.
// It outlives the program: the exit screen is still to be drawn, and the page replaces the
// whole module for the next run.
struct Run {
  BrowserPage page;
  pc::web::WebHost host{page};
  pc::Machine machine{host};
  pc::web::WebKeyTranslator keys;
  pc::web::PagePicture picture;
  std::unique_ptr<pc::web::PageAudioChip> audio;
  bool ended = false;
};
Run* the_run = nullptr;

// Keys reach the machine only while the program runs.
void hand_over(std::vector<pc::realtime::InputEvent>& events) {
  the_run->host.send_input(events);
  events.clear();
}

// The kept messages as UTF-8 lines (they are code page 437, as the program wrote them).
std::string kept_messages_text(const pc::Machine& machine) {
  std::string text;
  for (const std::string& message : machine.kept_messages()) {
    text += pc::cp437_to_utf8(message);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    text += '\n';
    if (!text.empty() && text.back() != '\n') text += '\n';
  }
  return text;
}

}  // namespace

namespace pc::web {

int run_in_page(void (*program)()) {
  the_run = new Run;
  Run& run = *the_run;
  run.host.attach(run.machine);
  // Without Web Audio the machine has no sound card and the program runs silently.
  if (page_has_audio()) {
    run.audio = std::make_unique<PageAudioChip>();
    run.machine.attach_sound_chip(run.audio.get());
    run.host.report_lead_to([&run](realtime::Nanoseconds lead) { run.audio->set_lead(lead); });
  }
  const int code = run.machine.run(program);
  run.ended = true;
  // The exit screen as DOS left it, whatever frame the machine showed last.
  run.host.present(run.machine.current_frame());
  page_ended(code, kept_messages_text(run.machine).c_str());
  return code;
}

}  // namespace pc::web

// ---- What the page calls ----
extern "C" {

EMSCRIPTEN_KEEPALIVE void quarn_start() { the_run->host.start(); }

// Returns how the page treats the key: 0 kept from the browser, 1 left to it, 2 left to it
// for the text it composes (composed_text follows). `modifiers`: 1 Shift, 2 Ctrl, 4 Alt,
// 8 AltGr, 16 Meta.
EMSCRIPTEN_KEEPALIVE int quarn_key_down(const char* code, const char* key, int modifiers) {
  if (the_run == nullptr || the_run->ended) return 1;
  const pc::web::KeyModifiers m{.shift = (modifiers & 1) != 0,
                                .ctrl = (modifiers & 2) != 0,
                                .alt = (modifiers & 4) != 0,
                                .alt_graph = (modifiers & 8) != 0,
                                .meta = (modifiers & 16) != 0};
  std::vector<pc::realtime::InputEvent> events;
  const pc::web::KeyUse use = the_run->keys.key_down(code, key, m, events);
  hand_over(events);
  return static_cast<int>(use);
}

EMSCRIPTEN_KEEPALIVE void quarn_key_up(const char* code) {
  if (the_run == nullptr || the_run->ended) return;
  std::vector<pc::realtime::InputEvent> events;
  the_run->keys.key_up(code, events);
  hand_over(events);
}

EMSCRIPTEN_KEEPALIVE void quarn_composed_text(const char* utf8) {
  if (the_run == nullptr || the_run->ended) return;
  std::vector<pc::realtime::InputEvent> events;
  the_run->keys.composed_text(utf8, events);
  hand_over(events);
}

EMSCRIPTEN_KEEPALIVE void quarn_paste(const char* utf8) {
  if (the_run == nullptr || the_run->ended) return;
  std::vector<pc::realtime::InputEvent> events;
  pc::web::paste_events(utf8, events);
  hand_over(events);
}

EMSCRIPTEN_KEEPALIVE void quarn_focus_lost() {
  if (the_run == nullptr || the_run->ended) return;
  std::vector<pc::realtime::InputEvent> events;
  the_run->keys.release_all(events);
  hand_over(events);
}

// Draws the newest frame into the picture's bytes; returns the changed rectangle (x, y, width,
// height), or null when nothing changed.
EMSCRIPTEN_KEEPALIVE const int* quarn_draw() {
  static int rectangle[4];
  if (the_run == nullptr) return nullptr;
  const std::optional<pc::Frame> frame = the_run->host.take_frame();
  if (!frame) return nullptr;
  const pc::web::DotRectangle dots = the_run->picture.draw(*frame);
  if (dots.empty()) return nullptr;
  rectangle[0] = dots.x, rectangle[1] = dots.y, rectangle[2] = dots.width,
  rectangle[3] = dots.height;
  return rectangle;
}

EMSCRIPTEN_KEEPALIVE const uint8_t* quarn_picture() {
  return the_run ? the_run->picture.rgba() : nullptr;
}

// The audio device's next block of `count` samples (16-bit), or null without a sound card.
EMSCRIPTEN_KEEPALIVE const int16_t* quarn_audio_fill(int count) {
  if (the_run == nullptr || !the_run->audio) return nullptr;
  return the_run->audio->fill(static_cast<std::size_t>(count)).data();
}

// For the page's figures: 0 frames posted, 1 frames drawn, 2 the feed's level in samples,
// 3 samples the feed dropped, 4 repeated, 5 played as silence, 6 underruns.
EMSCRIPTEN_KEEPALIVE double quarn_figure(int which) {
  if (the_run == nullptr) return 0;
  const pc::web::WebHost& host = the_run->host;
  if (which == 0) return static_cast<double>(host.frames_posted());
  if (which == 1) return static_cast<double>(host.frames_taken());
  if (!the_run->audio) return 0;
  const pc::AudioFeed& feed = the_run->audio->feed();
  switch (which) {
    case 2: return feed.level();
    case 3: return static_cast<double>(feed.counts().dropped);
    case 4: return static_cast<double>(feed.counts().repeated);
    case 5: return static_cast<double>(feed.counts().silent);
    case 6: return static_cast<double>(feed.counts().underruns);
    default: return 0;
  }
}

}  // extern "C"
