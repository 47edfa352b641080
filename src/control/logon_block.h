// The logon block of news and bulletins, when bulletins are enabled: the
// pause, the last visit settled, what is new since it, and the visit
// stored; the last-visit files' troubles in the door's words.
#pragma once

void bulletin_logon_block();
