#include "shell/list_file.h"

#include <cstring>
#include <string>

#include "common/state/shared_state.h"
#include "common/text/line_reader.h"
#include "common/text/messages.h"
#include "common/text/sjis.h"
#include "common/text/text_utils.h"
#include "platform/dos.h"
#include "platform/encoding.h"
#include "platform/run_state.h"
#include "shell/list_messages.h"
#include "shell/list_model.h"
#include "shell/section_build.h"

namespace {

constexpr char KIND_LETTERS[] = "NDTFS";

// One line's verdict: stored, or the message that ends the load.
enum class LineResult : int { Stored, Ended, Failed };

// Stores a list-file line in section d. On a bad line shows its error box.
LineResult store_line(char* line, size_t length, int* d) {
  if (length > 0 && line[0] == 0x1A) return LineResult::Ended;
  line[line_content_length(line, length)] = '\0';
  char* content = skip_blanks(line);
  char* end = content + std::strlen(content);
  SectionRec* sections = list_sections();

  if (content[0] == '-') {
    if (*d >= section_max()) {
      list_error(text::MSG_LIST_TOO_MANY);
      return LineResult::Failed;
    }
    sections[(*d)++].kind = SECT_RULE;
    return LineResult::Stored;
  }

  char* title = content[0] ? next_tab_field(content, end) : nullptr;
  char* type = title ? next_tab_field(title, end) : nullptr;
  if (!type || type[0] == '\0') {
    list_error(text::MSG_LIST_TYPE_MISSING);
    return LineResult::Failed;
  }
  uint8_t kind = 0;
  if (const char* at = std::strchr(KIND_LETTERS, type[0])) {
    kind = static_cast<uint8_t>(at - KIND_LETTERS + 1);
  } else if (type[0] == 'M') {
    kind = SECT_TITLED;
  } else {
    list_error(text::MSG_LIST_TYPE_UNKNOWN);
    return LineResult::Failed;
  }
  if (*d >= section_max()) {
    list_error(text::MSG_LIST_TOO_MANY);
    return LineResult::Failed;
  }
  // A path cut to fit would name another file or directory.
  if (std::strlen(content) > SECTION_PATH_BYTES - 1) {
    list_error(text::MSG_LIST_PATH_TOO_LONG);
    return LineResult::Failed;
  }
  SectionRec& sec = sections[(*d)++];
  sec.kind = kind;
  std::memset(sec.path, 0, sizeof sec.path);
  std::strcpy(sec.path, content);
  std::memset(sec.title, 0, sizeof sec.title);
  sjis::copy(sec.title, title, SECTION_TITLE_BYTES - 1);
  return LineResult::Stored;
}

struct LoadState {
  // The first section a load left for finish_list_load, -1 when none.
  int unbuilt_from = -1;
};
LoadState& load() { return run::state<LoadState>(); }

// Builds the sections in order from `from`, up to the first SECT_END record
// or the table's end, stopping at the first build that fails: one look at
// the disk for them all, as for one section. Sections from `to` on are left;
// returns the first of them, or -1 when none is left to build.
int build_in_order(int from, int to) {
  dos::OneLook look;
  ItemTakingRun taking;
  for (int s = from; s < section_max() && list_sections()[s].kind != SECT_END; ++s) {
    if (s >= to) return s;
    if (build_section(s) != 0) return -1;
  }
  return -1;
}

void build_all(int build_first) {
  SharedState& st = shared_state();
  if (st.check_interval_ms != 0) {
    st.rescan_section = 1;
    build_section(0);
    return;
  }
  load().unbuilt_from = build_in_order(0, build_first);
  if (load().unbuilt_from < 0) st.rescan_section = -1;
}

}  // namespace

bool list_file_path(char* out, size_t room) {
  const SharedState& st = shared_state();
  const char* cfg = st.cfg_path;
  size_t cfg_length = strnlen(cfg, sizeof st.cfg_path);
  size_t dir_length = 0;
  for (size_t i = 0; i < cfg_length; i += sjis::char_length(cfg, i, cfg_length))
    if (cfg[i] == '\\') dir_length = i + 1;
  size_t name_length = strnlen(st.list_file, sizeof st.list_file);
  // The name came from a padded field: its blanks are not part of it.
  while (name_length > 0 && st.list_file[name_length - 1] == ' ') --name_length;
  if (dir_length + name_length + 1 > room) {
    if (room) out[0] = '\0';
    return false;
  }
  std::memcpy(out, cfg, dir_length);
  std::memcpy(out + dir_length, st.list_file, name_length);
  out[dir_length + name_length] = '\0';
  return true;
}

// The list file named where the user looks for it: on the host, as it lies
// beside TOVA.CFG, whose directory may show only as an alias here.
static std::string list_file_shown(const char* path) {
  const SharedState& st = shared_state();
  if (path[0] == '\0') return std::string(st.list_file, strnlen(st.list_file, sizeof st.list_file));
  std::string host;
  if (dos::to_host_path(path, &host) != dos::OK) return path;
  return sjis::from_utf8(host);
}

int load_list(int build_first) {
  load().unbuilt_from = -1;
  if (section_max() > 0 && list_sections()[0].kind != SECT_END) return 0;
  char path[ITEM_NAME_BYTES + 64];
  LineReader reader;
  if (!list_file_path(path, sizeof path) || reader.open_text(path) != 0) {
    list_error(text::MSG_LIST_NOT_FOUND, list_file_shown(path).c_str());
    return -1;
  }
  int window = list_progress_open(text::MSG_LIST_LOADING);
  int d = 0;
  char line[CONFIG_LINE_BYTES];
  for (;;) {
    size_t length = reader.read_line(line, sizeof line);
    if (length == 0) break;
    LineResult result = store_line(line, length, &d);
    if (result == LineResult::Ended) break;
    if (result == LineResult::Failed) {
      reader.close();
      list_progress_close(window);
      return -1;
    }
  }
  reader.close();
  if (d < section_max()) list_sections()[d].kind = SECT_END;
  build_all(build_first);
  list_progress_close(window);
  SharedState& st = shared_state();
  st.section_top = 0;
  st.section_row = 0;
  st.item_top = 0;
  st.item_row = 0;
  return 0;
}

bool list_load_pending() { return load().unbuilt_from >= 0; }

bool continue_list_load(int to) {
  LoadState& state = load();
  int from = state.unbuilt_from;
  if (from < 0) return false;
  // Left as none while the builds run: a box they open waits for a key.
  state.unbuilt_from = -1;
  state.unbuilt_from = build_in_order(from, to);
  if (state.unbuilt_from < 0) shared_state().rescan_section = -1;
  return true;
}

bool finish_list_load() { return continue_list_load(section_max()); }
