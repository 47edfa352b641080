// The call, from the cleared screen to the goodbye.
#pragma once

// The call itself, once call_info is filled and the door initialised:
// from the cleared screen to the goodbye.  opening_note, when given, is a
// line shown under the banner.
[[noreturn]] void door_call(const char* opening_note);
