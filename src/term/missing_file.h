// A host file the call cannot go without is missing: one line naming it as
// looked for, then the program ends with exit code 0, as the host expects
// of a door that could not run.
#pragma once

// "%s not found." (USER.LST, wherever the call first needs it).
[[noreturn]] void end_call_not_found(const char* path);
