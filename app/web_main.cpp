// The program's entry in a web page (the emscripten build): the application generator on the
// page's front end.
#include "app/run_application.hpp"
#include "platform/web/run_in_page.hpp"

int main() { return pc::web::run_in_page(run_application); }
