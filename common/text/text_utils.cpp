#include "common/text/text_utils.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/text/sjis.h"
#include "platform/environment.h"

namespace {

enum class Splitter : uint8_t { Word, Comma, Condition, Tab };

bool is_operator(char c) { return c == '=' || c == '<' || c == '>' || c == '!'; }

// Bytes of the blank at p (1, or 2 for a full-width space), 0 when none.
size_t blank_bytes(const char* p, const char* end) {
  if (is_blank(*p)) return 1;
  if (p + 1 < end && is_wide_space(p)) return 2;
  return 0;
}

// Bytes of the separator at p for the splitter, 0 when p is no separator.
size_t separator_bytes(Splitter kind, const char* p, const char* end) {
  switch (kind) {
    case Splitter::Word:
      if (*p == '\0' || *p == ',') return 1;
      return blank_bytes(p, end);
    case Splitter::Comma:
      return *p == ',' ? 1 : 0;
    case Splitter::Condition:
      if (is_operator(*p)) return 1;
      return blank_bytes(p, end);
    case Splitter::Tab:
      return *p == '\t' ? 1 : 0;
  }
  return 0;
}

// The loop the splitters share. The end test comes after each step, so the
// byte at the start is always looked at; `end` bounds every step.
char* split(char* p, const char* end, Splitter kind, char* op) {
  if (p == nullptr || end == nullptr || p >= end) return nullptr;
  bool mark = false;
  for (;;) {
    if (size_t n = separator_bytes(kind, p, end)) {
      bool operator_char = kind == Splitter::Condition && is_operator(*p);
      if (operator_char) *op = *p;
      *p = '\0';
      if (kind != Splitter::Condition || operator_char) mark = true;
      p += n;
    } else if (mark) {
      size_t blank = kind == Splitter::Comma ? blank_bytes(p, end) : 0;
      if (blank == 0) break;
      p += blank;
    } else {
      // Never onto or over the end, nor over a NUL an earlier split left.
      p += sjis::char_length(p, 0, strnlen(p, std::min<size_t>(end - p, 2)));
    }
    if (p >= end) break;
    // Inside the text a NUL can only be left by an earlier split; the word
    // splitter takes it as a separator, the others as the end of the text.
    if (*p == '\0' && kind != Splitter::Word) break;
  }
  return mark ? p : nullptr;
}

}  // namespace

bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_wide_space(const char* text) {
  return static_cast<uint8_t>(text[0]) == 0x81 && static_cast<uint8_t>(text[1]) == 0x40;
}

char* skip_blanks(char* text) {
  for (;;) {
    if (is_blank(*text)) {
      ++text;
    } else if (is_wide_space(text)) {
      text += 2;
    } else {
      return text;
    }
  }
}

const char* skip_blanks(const char* text) { return skip_blanks(const_cast<char*>(text)); }

char* next_word(char* position, const char* end) {
  return split(position, end, Splitter::Word, nullptr);
}

char* next_comma_field(char* position, const char* end) {
  return split(position, end, Splitter::Comma, nullptr);
}

char* split_condition(char* position, const char* end, char* op) {
  char ignored = 0;
  if (op == nullptr) op = &ignored;
  *op = 0;
  return split(position, end, Splitter::Condition, op);
}

char* next_tab_field(char* position, const char* end) {
  return split(position, end, Splitter::Tab, nullptr);
}

int variable_index(const char* text) {
  if (text == nullptr || text[0] != '$') return -1;
  char c = text[1];
  if (c >= '1' && c <= '9') return c - '1';
  if (c == '0') return 10;
  if (c >= 'a' && c <= 'y') return 11 + (c - 'a');
  if (c >= 'A' && c <= 'Y') return 11 + (c - 'A');
  return -1;
}

namespace {

// The name after the '%' at text, up to the next '%' or the end.
std::string env_name(const char* text, const char** after) {
  const char* p = text + 1;
  const char* stop = p;
  while (*stop != '\0' && *stop != '%') stop += (sjis::is_lead(*stop) && stop[1] != '\0') ? 2 : 1;
  if (after) *after = *stop == '%' ? stop + 1 : stop;
  return std::string(p, stop);
}

char* write_cut(char* output, size_t room, const std::string& value) {
  size_t n = sjis::cut_length(value.data(), value.size(), room - 1);
  std::memcpy(output, value.data(), n);
  output[n] = '\0';
  return output + n;
}

}  // namespace

char* expand_env_reference(char* output, size_t room, const char* text, const char** after) {
  std::string name = env_name(text, after);
  if (room == 0) return output;
  auto value = dos::getenv(name.c_str());
  return write_cut(output, room, value ? *value : std::string());
}

char* expand_env_argument(const char* text, char* output, size_t room) {
  if (room == 0) return output;
  if (text[0] != '%') {
    write_cut(output, room, text);
    return output;
  }
  const char* rest = nullptr;
  std::string name = env_name(text, &rest);
  auto value = dos::getenv(name.c_str());
  write_cut(output, room, (value ? *value : std::string()) + rest);
  return output;
}
