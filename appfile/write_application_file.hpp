// Writing the application file from the two AnswerLists: its name from the abbreviation,
// then the header, both screens' questions with their answers, and the trailer.
#pragma once

// Returns once the file is written and closed. On any failure it prints the reason and ends
// the program through the exit sequence instead.
void write_application_file();
