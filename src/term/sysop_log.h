// Entries appended to the host's sysop log.
#pragma once

void sysop_log(const char* text);
