// The logon block's last visit, read before the news and stored after the
// reader, and its troubles put in words.
#include "control/logon_block.h"

#include "board/call_info.h"
#include "board/event_config.h"
#include "board/last_visit.h"
#include "bulletins/reader.h"
#include "term/output.h"
#include "term/prompts.h"

namespace {

// The last-visit files' troubles go to plain standard output, so they show
// even once the call has ended.
void report_last_visit(const LoadResult& loaded) {
    if (!load_ok(loaded)) plain_printf("Couldn't create KESPLAST.DAT!\r\n");
}

void report_last_visit(LastVisitSave saved) {
    if (saved == LAST_VISIT_NOT_WRITTEN) plain_printf("Couldn't write to KESPLAST.DAT!\r\n");
    if (saved == LAST_VISIT_VISITS_NOT_WRITTEN) plain_printf("Couldn't write to KESPVIST.DAT!\r\n");
}

}  // namespace

void bulletin_logon_block() {
    if (!event_config.bulletins_enabled) return;
    pause_prompt();
    report_last_visit(load_last_visit());
    show_new_since_last_visit();
    // A call that ended inside the block (carrier lost, idle, time up)
    // may have left required reading unread: this visit does not count.
    if (!call_ended) report_last_visit(save_last_visit());
}
