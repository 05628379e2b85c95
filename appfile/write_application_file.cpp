// The file writer: 65 writes in all (the header, three per question, the trailer). The name
// goes to DOS as it is; the platform maps it to a file in the current directory, so a '/' or
// '\' typed in the abbreviation cannot put the file anywhere else, nor a leading '.' hide it.
// A failure ending leaves the file unclosed, and the platform removes what was not finished.
#include "appfile/write_application_file.hpp"

#include <cstddef>
#include <span>

#include "appfile/answer_lists.hpp"
#include "appfile/file_failure.hpp"
#include "appfile/file_header.hpp"
#include "appfile/file_name.hpp"
#include "appfile/file_trailer.hpp"
#include "appfile/merge_template.hpp"
#include "appfile/question_templates.hpp"
#include "platform/pc.hpp"

namespace {

// The second general answer, its characters without the end mark. Stops at whatever ends or
// breaks the list, so a short or malformed list gives a shorter abbreviation; the merge then
// reports the malformed list itself.
std::span<const uint8_t> find_abbreviation() {
  const std::span<const uint8_t> list{general_answers};
  auto ends_answer = [](uint8_t byte) { return byte < 0x03; };  // 0x00, 0x01 or 0x02
  std::size_t at = 0;
  while (at < list.size() && !ends_answer(list[at])) ++at;  // the handle
  if (at >= list.size() || list[at] != answer_end_mark) return {};
  const std::size_t start = ++at;
  while (at < list.size() && !ends_answer(list[at])) ++at;
  return list.subspan(start, at - start);
}

}  // namespace

void write_application_file() {
  put_abbreviation_in_file_name(find_abbreviation());
  const std::optional<pc::FileHandle> file =
      pc::dos_create(reinterpret_cast<const char*>(application_file_name.data()), 0);
  if (!file) create_failure_ending();

  // The header, the trailer and the close are checked like every other write: a file that
  // lacks them is as incomplete as one that lacks an answer.
  write_all_or_fail(*file, file_header);
  merge_template(general_template, general_answers, *file);
  merge_template(artist_template, artist_answers, *file);
  write_all_or_fail(*file, file_trailer);
  if (!pc::dos_close(*file)) write_failure_ending();
}
