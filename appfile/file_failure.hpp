// The two failure endings of the file writer: a freshly set text screen, one message, and the
// program's one exit sequence. Neither returns.
#pragma once

[[noreturn]] void create_failure_ending();
[[noreturn]] void write_failure_ending();
