// Puts the door's program-wide records back to their start values, so one
// process can run call after call (the test harness does).
#include "control/door_state.h"

#include "board/call_info.h"
#include "board/event_config.h"
#include "board/host_files.h"
#include "board/last_visit.h"
#include "board/user_record.h"
#include "bulletins/bulletin_list.h"
#include "control/main_menu.h"
#include "serial/uart.h"
#include "stats/tally.h"
#include "term/call_clock.h"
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
    reset_user_record();
    reset_tally();
    reset_output();
    reset_keys();
    reset_call_clock();
    reset_chat();
    reset_uart();
}
