/*
 * Draws row 1 of the root window: a fill across the full width first, then the title text and the
 * notice over it.
 */
#include "common/ui/title_line.h"

#include "common/text/messages.h"
#include "common/ui/clock.h"
#include "common/ui/screen.h"
#include "common/ui/window.h"

namespace {

constexpr uint16_t TITLE_LINE_COLOUR = 0x203;
constexpr uint16_t TITLE_TEXT_COLOUR = 0x20F;
constexpr int TITLE_TEXT_COLUMN = 2;
constexpr int MAKER_NOTICE_COLUMN = 51;

}  // namespace

void draw_title_bar() {
  clock_line() = 1;
  // Comes before the writes, since win_write passes the root window's text to the listener while
  // the echo is on.
  echo_suspend();
  screen_mark_up();
  win_fill(ROOT_WINDOW, 1, 1, screen_cols(), 1, ' ', TITLE_LINE_COLOUR);
  win_goto(ROOT_WINDOW, TITLE_TEXT_COLUMN, 1);
  win_set_colour(ROOT_WINDOW, TITLE_TEXT_COLOUR);
  win_printf(ROOT_WINDOW, text::TEXT_LIST_TITLE_FORMAT, text::TEXT_LIST_VERSION.c_str());
  win_goto(ROOT_WINDOW, MAKER_NOTICE_COLUMN, 1);
  win_set_colour(ROOT_WINDOW, TITLE_LINE_COLOUR);
  win_puts(ROOT_WINDOW, text::TEXT_LIST_MAKER_NOTICE);
}
