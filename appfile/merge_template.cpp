// The merge reads the template and the list by turns and writes each run (a prefix, an
// answer) straight from where it is stored: nothing is copied and no line is built. That is
// three writes per question: prefix, answer (zero bytes when empty), CR LF.
#include "appfile/merge_template.hpp"

#include <array>
#include <cstddef>

#include "appfile/answer_lists.hpp"
#include "appfile/file_failure.hpp"
#include "appfile/question_templates.hpp"

namespace {
constexpr std::array<uint8_t, 2> line_end{0x0D, 0x0A};
}

void write_all_or_fail(pc::FileHandle file, std::span<const uint8_t> bytes) {
  // Every stored run fits one DOS write (the largest buffer, the general list, is 30,000
  // bytes); a longer one could not be written whole, so it is not cut short silently.
  static_assert(general_answers.size() <= 0xFFFF);
  if (bytes.size() > 0xFFFF) write_failure_ending();
  const auto count = static_cast<uint16_t>(bytes.size());
  const std::optional<uint16_t> written = pc::dos_write(file, bytes.data(), count);
  // A write that takes fewer bytes than asked (a full disk) leaves the file short just as a
  // failed one does, so it is a failure too.
  if (!written || *written != count) write_failure_ending();
}

void merge_template(std::span<const uint8_t> question_template, std::span<const uint8_t> answers,
                    pc::FileHandle file) {
  std::size_t in_template = 0;
  std::size_t in_list = 0;
  for (;;) {
    // The prefix: up to the answer mark.
    const std::size_t prefix_start = in_template;
    for (;;) {
      // Running out of bytes before the end mark is as malformed as a wrong mark.
      if (in_template >= question_template.size()) write_failure_ending();
      const uint8_t byte = question_template[in_template++];
      if (byte == template_end_mark) return;
      if (byte == answer_end_mark) write_failure_ending();
      if (byte == template_answer_mark) break;
    }
    write_all_or_fail(file,
                      question_template.subspan(prefix_start, in_template - 1 - prefix_start));

    // The answer: up to its end mark.
    const std::size_t answer_start = in_list;
    for (;;) {
      if (in_list >= answers.size()) write_failure_ending();
      const uint8_t byte = answers[in_list++];
      if (byte == 0x00) return;  // the list's end: no line end follows
      if (byte == template_answer_mark) write_failure_ending();
      if (byte == answer_end_mark) break;
    }
    write_all_or_fail(file, answers.subspan(answer_start, in_list - 1 - answer_start));
    write_all_or_fail(file, line_end);
  }
}
