// Puts the door's program-wide records back to their start values, so one
// process can run call after call (the test harness does).
#include "control/door_state.h"

#include "bulletins/bulletin_list.h"
#include "control/last_visit.h"
#include "control/call_info.h"
#include "control/event_config.h"
#include "control/host_files.h"
#include "control/main_menu.h"
#include "network/net_files.h"
#include "serial/uart.h"
#include "stats/tally.h"
#include "stats/user_record.h"
#include "term/chat.h"
#include "term/keys.h"
#include "term/output.h"

void door_reset_state() {
    // every module's reset
    reset_last_visit();
    reset_bulletin_list();
    reset_call_info();
    reset_event_config();
    reset_host_files();
    reset_main_menu();
    reset_net_files();
    reset_user_record();
    reset_tally();
    reset_output();
    reset_keys();
    reset_chat();
    reset_uart();
}
