// What the UI, the records and the macro layer keep belongs to one run: a
// run started inside another finds none of the outer run's changes, and the
// outer run finds its own again when the inner one ends.
#include <gtest/gtest.h>

#include <cstring>

#include "common/command/command_hooks.h"
#include "common/handoff/execute.h"
#include "common/macro/macro_support.h"
#include "common/startup/options.h"
#include "common/state/launcher_block.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/state/work_buffers.h"
#include "common/ui/colours.h"
#include "common/ui/fkey_labels.h"
#include "common/ui/keyboard.h"
#include "common/ui/screen.h"
#include "common/ui/window.h"
#include "platform/run_state.h"

namespace {

// The same change serves both runs of the test, so changed has to be false in a new run and true
// right after change. The lambdas below capture nothing, which lets them convert to these plain
// function pointers.
struct Piece {
  const char* name;
  void (*change)();
  bool (*changed)();
};

// The hooks row compares addresses, so this object has to outlive the runs that are given a
// pointer to it.
const CommandHooks HOOKS{};

// Only its address matters here: the row asks whether read_command_key is non-null.
uint16_t no_key(unsigned) { return 0; }

// win_open counts columns from 1 while a window keeps left from 0, so the 3 passed in the first
// row is found again as 2.
const Piece PIECES[] = {
    {"a window", [] { win_open(3, 3, 10, 4, 0x0007); },
     [] { return win_get(0) != nullptr && win_get(0)->left == 2; }},
    {"the active window",
     [] {
       // Windows number from 0 in a new run, so the second one opened is the 1 that the check
       // looks for.
       win_open(1, 1, 4, 2, 0x0007);
       win_activate(win_open(1, 1, 4, 2, 0x0007));
     },
     [] { return win_active() == 1; }},
    {"the settings", [] { settings().smax = 7; }, [] { return settings().smax == 7; }},
    {"the shared state", [] { shared_state().run_flags = RUN_SILENT; },
     [] { return shared_state().run_flags == RUN_SILENT; }},
    {"the work buffers",
     [] {
       // The limits belong to the run too, so this row sets its own before allocating instead of
       // counting on the settings row.
       settings().smax = 2;
       settings().imax = 2;
       work_buffers_allocate();
     },
     [] { return macro_text() != nullptr; }},
    {"the colour table", [] { ui_colour_table()[3].body_color = 0x0102; },
     [] { return ui_colour_table()[3].body_color == 0x0102; }},
    {"a function-key label", [] { fkey_label_set(4, "COPY"); },
     [] { return std::strncmp(fkey_label(4), "COPY", 4) == 0; }},
    {"the key lock", [] { key_lock_state().fkey_lock_mode = true; },
     [] { return key_lock_state().fkey_lock_mode; }},
    {"the screen marked up", [] { screen_mark_up(); }, [] { return screen_is_up(1) != 0; }},
    {"the start macro",
     [] {
       // The option stands at argv[0], with no program name before it. The /A is dropped and a
       // parenthesis put in front, so /AWORK gives "(WORK".
       const char* argv[] = {"/AWORK"};
       parse_options(ProgramKind::Shell, 1, argv);
     },
     [] { return std::strcmp(start_macro_text(), "(WORK") == 0; }},
    {"the command hooks", [] { set_command_hooks(&HOOKS); },
     [] { return command_hooks() == &HOOKS; }},
    {"the macro services",
     [] {
       macro::MacroServices services;
       services.read_command_key = no_key;
       macro::set_services(services);
     },
     [] { return macro::services().read_command_key != nullptr; }},
    {"the last exit code", [] { note_exit_code(9); }, [] { return last_exit_code() == 9; }},
};

TEST(RunPieces, ARunWithinARunStartsFromNothingAndTheOuterOneKeepsItsOwn) {
  for (const Piece& piece : PIECES) {
    SCOPED_TRACE(piece.name);
    // Made anew for every piece, so no row sees what an earlier one changed.
    run::Run outer;
    ASSERT_FALSE(piece.changed());
    piece.change();
    ASSERT_TRUE(piece.changed());
    {
      run::Run inner;
      EXPECT_FALSE(piece.changed());
      piece.change();
      EXPECT_TRUE(piece.changed());
    }
    // The inner run ended with its block, so this reads the outer run's state.
    EXPECT_TRUE(piece.changed());
  }
}

}  // namespace
