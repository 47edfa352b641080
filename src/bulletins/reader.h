// What is new on the board: the system news file, section by section, and
// the bulletin reader with its required reading; the logon block that runs
// both, and the main menu's R entry.
#pragma once

// Logon mode (show_all false): only a news file changed since the last
// visit, and of it the sections dated from the caller's last-on day.
// Menu mode (show_all true): every section.
void show_system_news(bool show_all);
// The reader: lists the caller's bulletins and shows the one picked; the
// caller cannot leave while a new required bulletin is unread.
void read_bulletins();

// The heart of the logon block, once last_visit is settled: the news
// changed since the last visit, then the reader when a bulletin is new or
// updated, else a notice.
void show_new_since_last_visit();

// The menu's R entry: shown while bulletins are enabled and a slot is in
// use (the scan runs each time the menu is drawn); all news, then the reader.
bool bulletin_reader_offered();
void read_news_and_bulletins();
