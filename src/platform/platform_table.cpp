// The installed operations table (main() or the test harness fills it).
#include "platform/platform.h"

PlatformOps platform{};
