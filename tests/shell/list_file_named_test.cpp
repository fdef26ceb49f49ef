// The list file that cannot be read is named in its error box, by the host
// path where the user will look for it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/text/messages.h"
#include "list_fixture.h"
#include "shell/list_file.h"

namespace {

class ListFileNamed : public ListFixture {};

TEST_F(ListFileNamed, TheMissingListFileIsNamedByItsHostPath) {
  struct {
    const char* host_dir;  // where TOVA.CFG lies, below the tree
    const char* cfg_path;
    const char* list_file;
    std::string detail;  // below the tree
  } cases[] = {
      {"c/cfg", "C:\\CFG\\TOVA.CFG", "NONE.LST", "c/cfg/NONE.LST"},
      // Shown as an alias on the screen, named by its real name.
      {"c/my logs", "C:\\MYLOGS~1\\TOVA.CFG", "GONE.LST     ", "c/my logs/GONE.LST"},
  };
  for (const auto& c : cases) {
    tree_.dir(c.host_dir);
    clear_lists();
    list_message_log_reset();
    std::strcpy(shared_state().cfg_path, c.cfg_path);
    std::strcpy(shared_state().list_file, c.list_file);
    EXPECT_EQ(load_list(), -1) << c.list_file;
    EXPECT_STREQ(list_message_log().last_error, text::MSG_LIST_NOT_FOUND);
    EXPECT_EQ(std::string(list_message_log().last_error_detail), tree_.path(c.detail));
  }
}

}  // namespace
