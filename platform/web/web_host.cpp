// The machine's side of the page: the one waiter of the real clock, sleeping through the page.
#include "platform/web/web_host.hpp"

#include "platform/vga/vga_picture.hpp"

namespace pc::web {

WebHost::WebHost(Page& page) : page_(page) {}

void WebHost::attach(Machine& machine) { machine_ = &machine; }

void WebHost::report_lead_to(std::function<void(realtime::Nanoseconds)> lead_changed) {
  lead_changed_ = std::move(lead_changed);
  if (waiter_) waiter_->report_lead_to(lead_changed_);
}

MachineTime WebHost::wait_until(MachineTime deadline, bool waiting_for_key) {
  if (!waiter_) {
    post(machine_->current_frame());
    while (!started_) page_.sleep(-1);
    // Machine time 0 is now: the program has only set its screen up so far.
    waiter_.emplace(static_cast<realtime::FrontEnd&>(*this));
    waiter_->attach(*machine_);
    // The page reports every release; only pasted keys get a made-up one.
    waiter_->feeder().set_releases_reported(true);
    if (lead_changed_) waiter_->report_lead_to(lead_changed_);
  }
  return waiter_->wait_until(deadline, waiting_for_key);
}

void WebHost::present(const Frame& frame) {
  if (last_posted_ && same_vga_picture(*last_posted_, frame)) return;
  post(frame);
}

void WebHost::post(const Frame& frame) {
  last_posted_ = frame;
  ++frames_posted_;
  const bool first = !newest_.has_value();
  newest_ = frame;
  if (first) page_.frame_waiting();
}

void WebHost::deliver_input(MachineTime now) {
  if (waiter_) waiter_->deliver_input(now);
}

void WebHost::start() { started_ = true; }

void WebHost::send_input(std::span<const realtime::InputEvent> events) {
  if (!started_) return;  // the gesture that starts the machine is no key for the program
  incoming_.insert(incoming_.end(), events.begin(), events.end());
}

std::optional<Frame> WebHost::take_frame() {
  std::optional<Frame> frame = std::move(newest_);
  newest_.reset();
  if (frame) ++frames_taken_;
  return frame;
}

void WebHost::take_keys() {
  for (const realtime::InputEvent& event : incoming_) waiter_->feeder().push(event);
  incoming_.clear();
}

void WebHost::sleep_for(realtime::Nanoseconds wait) {
  page_.sleep(static_cast<double>(wait) / 1e6);
}

}  // namespace pc::web
