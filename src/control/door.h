// The call, from the cleared screen to the goodbye.
#pragma once

// The call itself, once call_info is filled and the door initialised:
// from the cleared screen to the goodbye.
[[noreturn]] void door_call();
