/*
 * Builds the writer's picture of the terminal from its terminfo entry, and works out separately
 * whether the terminal repeats characters. Capabilities are fetched as strings, stripped of
 * padding and compared with the standard ANSI sequences to set the ecma flag. The repeat answer
 * starts as a guess from environment values, which the terminal's own version reply can later
 * override.
 */
#include "terminal_caps.h"

#include <cstring>

// From <term.h>, whose capability macros would rename ordinary words here.
extern "C" {
char* tigetstr(const char* name);
int tigetnum(const char* name);
int tigetflag(const char* name);
char* tiparm(const char* cap, ...);
}

namespace vram {
namespace {

bool starts_with(const char* s, const char* prefix) {
  return s != nullptr && std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// Padding ($<5>, $<2*/>) is for terminals that needed time; nothing here
// waits for it.
std::string without_padding(const char* s) {
  // An opening mark with no closing bracket is copied as ordinary text; a complete one is skipped
  // up to its bracket.
  std::string out;
  for (const char* p = s; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out.push_back(*p);
  }
  return out;
}

std::string with_param(const std::string& cap, int value) {
  if (cap.empty()) return "";
  const char* done = tiparm(cap.c_str(), value);
  return done ? done : "";
}

}  // namespace

std::string description_string(const char* name) {
  char* s = tigetstr(name);
  // terminfo returns null for an absent capability and -1 for a name that is not a string
  // capability; both become empty.
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return "";
  return without_padding(s);
}

TerminalCaps caps_from_description(bool colours) {
  TerminalCaps c;
  c.cup = description_string("cup");
  c.hpa = description_string("hpa");
  c.cuf = description_string("cuf");
  c.cuf1 = description_string("cuf1");
  c.cub1 = description_string("cub1");
  c.cr = description_string("cr");
  c.cud1 = description_string("cud1");
  c.sgr0 = description_string("sgr0");
  c.clear = description_string("clear");
  c.rev = description_string("rev");
  c.blink = description_string("blink");
  c.smul = description_string("smul");
  c.bold = description_string("bold");
  c.colours = colours;
  if (colours) {
    c.setaf = description_string("setaf");
    c.setab = description_string("setab");
    // Replaced as a pair, since setaf and setf may number the colours differently and must not be
    // mixed.
    if (c.setaf.empty() || c.setab.empty()) {
      c.setaf = description_string("setf");
      c.setab = description_string("setb");
    }
    c.colours = !c.setaf.empty() && !c.setab.empty();
  }
  // Searched for rather than compared, because sgr0 often carries more, such as a character set
  // reset.
  bool sgr0_resets =
      c.sgr0.find("\x1b[m") != std::string::npos || c.sgr0.find("\x1b[0m") != std::string::npos;
  // Reverse video must be present and standard; the other attributes may be missing.
  c.ecma = sgr0_resets && c.rev == "\x1b[7m" && (c.blink.empty() || c.blink == "\x1b[5m") &&
           (c.smul.empty() || c.smul == "\x1b[4m") && (c.bold.empty() || c.bold == "\x1b[1m");
  if (c.colours)
    c.ecma = c.ecma && with_param(c.setaf, 1) == "\x1b[31m" && with_param(c.setab, 0) == "\x1b[40m";
  // Compared with 0 because tigetflag can also return -1.
  c.last_cell_scrolls = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
  return c;
}

// tmux is tested first, as it may run with a TERM that begins with screen.
RepeatSource repeat_from_environment(const char* term, const char* tmux, const char* sty) {
  RepeatSource r;
  if ((tmux != nullptr && *tmux != '\0') || starts_with(term, "tmux")) {
    r.repeat = Repeat::Ascii;
    r.multiplexer = true;
  } else if ((sty != nullptr && *sty != '\0') || starts_with(term, "screen")) {
    r.multiplexer = true;
  }
  return r;
}

Repeat repeat_from_version(const RepeatSource& environment, const std::string& version) {
  const char* v = version.c_str();
  if (starts_with(v, "tmux ")) return Repeat::Ascii;
  // Inside a multiplexer an xterm reply does not count, as the output passes through the
  // multiplexer first.
  if ((starts_with(v, "XTerm(") || starts_with(v, "xterm(")) && !environment.multiplexer)
    return Repeat::Any;
  return environment.repeat;
}

}  // namespace vram
