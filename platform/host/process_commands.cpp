// DOS command texts turned into host programs and arguments.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "dos_names.h"
#include "platform/dos.h"
#include "platform/encoding.h"
#include "platform/environment.h"
#include "platform/process.h"

namespace host_process {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool has_wildcard(std::string_view w) { return w.find_first_of("*?") != std::string_view::npos; }

// Position of the first byte c outside two-byte characters, or npos.
size_t find_byte(std::string_view w, char c, size_t from = 0) {
  for (size_t i = from; i < w.size();) {
    if (sjis::char_length(w, i) == 2) {
      i += 2;
      continue;
    }
    if (w[i] == c) return i;
    ++i;
  }
  return std::string_view::npos;
}

size_t find_last_separator(std::string_view w) {
  size_t last = std::string_view::npos;
  for (size_t i = 0; i < w.size();) {
    if (sjis::char_length(w, i) == 2) {
      i += 2;
      continue;
    }
    if (w[i] == '\\' || (w[i] == ':' && i == 1)) last = i;
    ++i;
  }
  return last;
}

bool has_drive(std::string_view w) { return w.size() >= 2 && is_ascii_letter(w[0]) && w[1] == ':'; }

bool is_dos_path(std::string_view w) {
  return has_drive(w) || find_byte(w, '\\') != std::string_view::npos;
}

std::string base_name(const std::string& host) {
  size_t slash = host.rfind('/');
  return slash == std::string::npos ? host : host.substr(slash + 1);
}

bool exists(const std::string& dos_path) {
  uint8_t attributes = 0;
  return dos::get_attributes(dos_path.c_str(), &attributes) == dos::OK;
}

// The files a DOS path with wildcards matches, as host paths.
bool expand_wildcards(const std::string& dos_path, std::vector<std::string>* out) {
  size_t sep = find_last_separator(dos_path);
  std::string dir = sep == std::string::npos ? "" : dos_path.substr(0, sep + 1);
  dos::FindRecord rec;
  const uint8_t mask = dos::ATTR_READONLY | dos::ATTR_DIRECTORY | dos::ATTR_ARCHIVE;
  bool any = false;
  for (uint16_t e = dos::find_first(dos_path.c_str(), mask, &rec); e == dos::OK;
       e = dos::find_next(&rec)) {
    std::string name(rec.name, strnlen(rec.name, sizeof rec.name));
    if (name == "." || name == "..") continue;
    std::string host;
    if (dos::to_host_path((dir + name).c_str(), &host) != dos::OK) continue;
    out->push_back(host);
    any = true;
  }
  return any;
}

// How a word came to be: the user's own text, or text that a code produced,
// which may look like an option or hold wildcard characters and is still
// only a name.
struct WordOrigin {
  bool wildcards = true;      // '*' and '?' are the user's and match files
  bool leading_dash = false;  // a leading '-' is a name, not an option
};

// The host forms of one DOS word; false when it stays as it is.
bool translate(std::string_view word, std::vector<std::string>* out, WordOrigin origin = {}) {
  std::string w(word);
  if (w.empty()) return false;
  if (is_dos_path(w)) {
    if (has_drive(w) && !dos::drive_is_mapped((w[0] & ~0x20) - 'A')) return false;
    if (has_wildcard(w)) {
      if (origin.wildcards) return expand_wildcards(w, out);
      if (!exists(w)) return false;
    }
    std::string host;
    if (dos::to_host_path(w.c_str(), &host) != dos::OK) return false;
    std::string program;
    if (!exists(w) && dos::program_host_path(w.c_str(), &program)) host = program;
    out->push_back(host);
    return true;
  }
  // Only a whole DOS name: the lookup would cut a longer word to one.
  if (!dos::detail::is_valid_83(dos::detail::upper_ascii(w)) ||
      (w[0] == '-' && !origin.leading_dash) || !exists(w))
    return false;
  std::string host;
  if (dos::to_host_path(w.c_str(), &host) != dos::OK) return false;
  std::string name = base_name(host);
  if (name == sjis::to_utf8(w)) return false;
  out->push_back(name[0] == '-' ? "./" + name : name);
  return true;
}

std::vector<std::string> host_forms(std::string_view word) {
  std::vector<std::string> forms;
  if (!translate(word, &forms)) forms.assign(1, sjis::to_utf8(word));
  return forms;
}

bool shell_safe(char c) {
  return is_ascii_letter(c) || (c >= '0' && c <= '9') || static_cast<uint8_t>(c) >= 0x80 ||
         std::strchr("_-./+,:=@%^", c) != nullptr;
}

std::string single_quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

bool is_operator(char c) { return c != 0 && std::strchr("<>|&;()", c) != nullptr; }
bool ends_command(char c) { return c != 0 && std::strchr("|&;(", c) != nullptr; }

// The host file of a batch file named as a command: a path, an entry of the
// current directory, or a file along PATH.
// Whether the shell runs the word itself: a builtin or a program on the
// host PATH. Cheap, unlike a DOS search of every PATH directory.
bool shell_finds(const std::string& word) {
  static const char* const BUILTINS[] = {
      ".",        ":",     "[",       "alias", "bg",     "break",  "cd",    "command",
      "continue", "echo",  "eval",    "exec",  "exit",   "export", "false", "fg",
      "getopts",  "hash",  "jobs",    "kill",  "printf", "pwd",    "read",  "readonly",
      "return",   "set",   "shift",   "test",  "times",  "trap",   "true",  "type",
      "ulimit",   "umask", "unalias", "unset", "wait"};
  for (const char* b : BUILTINS)
    if (word == b) return true;
  const char* path = std::getenv("PATH");
  std::string list = path ? path : "";
  size_t i = 0;
  while (i <= list.size()) {
    size_t j = list.find(':', i);
    if (j == std::string::npos) j = list.size();
    std::string dir = list.substr(i, j - i);
    if (!dir.empty() && access((dir + "/" + word).c_str(), X_OK) == 0) return true;
    i = j + 1;
  }
  return false;
}

bool find_batch(const std::string& word, std::string* host) {
  std::string name = word;
  size_t dot = find_byte(name, '.');
  if (dot == std::string::npos) {
    // As the interpreter searches: a bare command word may be a batch file,
    // unless the shell has a command of that name.
    if (find_byte(name, '\\') != std::string::npos || has_drive(name)) return false;
    if (shell_finds(sjis::to_utf8(name))) return false;
    name += ".BAT";
  } else {
    std::string ext = name.substr(dot);
    for (char& c : ext) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (ext != ".BAT") return false;
  }
  std::vector<std::string> candidates{name};
  if (!is_dos_path(name)) {
    std::string path = dos::getenv("PATH").value_or("");
    size_t i = 0;
    while (i <= path.size()) {
      size_t j = path.find(';', i);
      if (j == std::string::npos) j = path.size();
      std::string dir = path.substr(i, j - i);
      if (!dir.empty()) {
        if (dir.back() != '\\' && dir.back() != ':') dir += '\\';
        candidates.push_back(dir + name);
      }
      i = j + 1;
    }
  }
  for (const std::string& c : candidates) {
    if (exists(c) && dos::to_host_path(c.c_str(), host) == dos::OK) return true;
  }
  return false;
}

std::string dos_current_host_dir() {
  std::string cwd, host;
  if (dos::get_current_dir(0, &cwd) != dos::OK) return "";
  std::string dos_dir = std::string(1, static_cast<char>('A' + dos::get_drive())) + ":\\" + cwd;
  if (dos::to_host_path(dos_dir.c_str(), &host) != dos::OK) return "";
  return host;
}

// --- Words of a command text ------------------------------------------------

// One piece of a word: the user's text (outside or inside the user's own
// quotes) or the text of a code, which arrives between the code marks.
struct Piece {
  enum Kind : uint8_t { Text, Code } kind = Text;
  char quote = 0;  // the user's quote the piece stands in (shell text only)
  std::string text;
};

struct Word {
  std::vector<Piece> pieces;
  bool quoted = false;  // the user quoted some of it
  bool has_code() const {
    for (const Piece& p : pieces)
      if (p.kind == Piece::Code) return true;
    return false;
  }
  std::string dos_text() const {
    std::string t;
    for (const Piece& p : pieces) t += p.text;
    return t;
  }
};

enum class Syntax : uint8_t { Arguments, Shell };

void add_text(Word* w, char quote, std::string_view text) {
  if (w->pieces.empty() || w->pieces.back().kind != Piece::Text || w->pieces.back().quote != quote)
    w->pieces.push_back({Piece::Text, quote, ""});
  w->pieces.back().text.append(text);
}

// One token of a command text: a word, or in shell text a run of the
// user's operators (a redirection with its digits, a separator); each with
// the blanks that stood before it.
struct Token {
  std::string blanks;
  std::string op;
  Word word;
};

bool all_digits(const Word& w) {
  if (w.pieces.size() != 1 || w.pieces[0].kind != Piece::Text || w.pieces[0].quote != 0)
    return false;
  const std::string& t = w.pieces[0].text;
  return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
}

// The code's text that starts at i (at its begin mark) as a piece of the
// word; where the text goes on after the code's end mark.
size_t take_code(std::string_view text, size_t i, char quote, Word* w) {
  size_t end = text.find(CODE_TEXT_END, i + 1);
  if (end == std::string_view::npos) end = text.size();
  std::string code;
  for (char b : text.substr(i + 1, end - i - 1))
    if (b != CODE_TEXT_BEGIN) code += b;
  w->pieces.push_back({Piece::Code, quote, std::move(code)});
  return end < text.size() ? end + 1 : end;
}

// The bytes of the character at i. A lead byte without its trail byte is a
// byte of its own: a mark after it stays a mark.
size_t character_bytes(std::string_view text, size_t i) {
  return sjis::is_lead(static_cast<uint8_t>(text[i])) && i + 1 < text.size() &&
                 sjis::is_trail(static_cast<uint8_t>(text[i + 1]))
             ? 2
             : 1;
}

// Reads the word that starts at i into the token, up to a blank outside
// quotes or, in shell text, an operator of the user's; a redirection met on
// the way, with the digits before it, goes to the tokens as one of its own.
// Where the text goes on.
size_t take_word(std::string_view text, size_t i, bool shell, Token* t,
                 std::vector<Token>* tokens) {
  Word& w = t->word;
  char quote = 0;
  while (i < text.size() && (quote != 0 || !is_blank(text[i]))) {
    char c = text[i];
    if (c == CODE_TEXT_BEGIN) {
      i = take_code(text, i, quote, &w);
      continue;
    }
    if (c == CODE_TEXT_END) {  // a stray end mark carries nothing
      ++i;
      continue;
    }
    if (shell && quote == 0 && is_operator(c)) {
      if (!((c == '<' || c == '>') && all_digits(w))) break;
      // Digits just before a redirection are its file descriptor.
      Token op{t->blanks, w.pieces[0].text, {}};
      while (i < text.size() && is_operator(text[i])) op.op += text[i++];
      *t = Token{};
      tokens->push_back(std::move(op));
      continue;
    }
    bool opens = shell ? (c == '\'' || c == '"') : c == '"';
    if (quote == 0 && opens) {
      quote = c;
      w.quoted = shell;
      add_text(&w, shell ? quote : 0, "");  // so that "" stays a word
      ++i;
      continue;
    }
    if (quote != 0 && c == quote) {
      quote = 0;
      ++i;
      continue;
    }
    size_t n = character_bytes(text, i);
    add_text(&w, shell ? quote : 0, text.substr(i, n));
    i += n;
  }
  return i;
}

// Splits a command text into words at blanks outside quotes and codes. In a
// program's arguments double quotes only group (and are dropped); in shell
// text both kinds are the user's shell quoting, and the user's unquoted
// operators end a word as the shell's own reading does.
std::vector<Token> split_words(std::string_view text, Syntax syntax) {
  const bool shell = syntax == Syntax::Shell;
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < text.size()) {
    Token t;
    while (i < text.size() && is_blank(text[i])) t.blanks += text[i++];
    if (i >= text.size()) {
      if (shell) tokens.push_back(std::move(t));
      break;
    }
    if (shell && is_operator(text[i])) {
      while (i < text.size() && is_operator(text[i])) t.op += text[i++];
      tokens.push_back(std::move(t));
      continue;
    }
    i = take_word(text, i, shell, &t, &tokens);
    if (!t.word.pieces.empty() || !t.blanks.empty()) tokens.push_back(std::move(t));
  }
  return tokens;
}

// The host form of a code's text within a word: a DOS path becomes its host
// path, and so does a name that is all of the word's text; at the start of
// a word a name that begins with '-' is marked as a name.
std::string code_host_form(const std::string& code, bool word_start, bool whole) {
  std::vector<std::string> forms;
  WordOrigin origin{false, word_start};
  if ((whole || is_dos_path(code)) && translate(code, &forms, origin) && forms.size() == 1)
    return forms[0];
  std::string host = sjis::to_utf8(code);
  if (word_start && !host.empty() && host[0] == '-' && exists(code)) host = "./" + host;
  return host;
}

// How many bytes of the word's text its codes gave.
size_t code_bytes(const Word& w) {
  size_t n = 0;
  for (const Piece& p : w.pieces)
    if (p.kind == Piece::Code) n += p.text.size();
  return n;
}

// The host forms of a whole word, when it names files as a whole.
bool whole_word_forms(const Word& w, std::vector<std::string>* forms) {
  if (w.quoted) return false;
  WordOrigin origin;
  for (const Piece& p : w.pieces)
    if (p.kind == Piece::Code && has_wildcard(p.text)) origin.wildcards = false;
  origin.leading_dash = !w.pieces.empty() && w.pieces.front().kind == Piece::Code;
  return translate(w.dos_text(), forms, origin);
}

}  // namespace

std::string shell_quote(const std::string& s) {
  bool safe = !s.empty();
  for (char c : s) safe = safe && shell_safe(c);
  return safe ? s : single_quoted(s);
}

std::vector<std::string> host_arguments(std::string_view tail) {
  std::vector<std::string> args;
  for (const Token& t : split_words(tail, Syntax::Arguments)) {
    const Word& w = t.word;
    if (!w.has_code()) {
      for (std::string& form : host_forms(w.dos_text())) args.push_back(std::move(form));
      continue;
    }
    std::vector<std::string> forms;
    if (whole_word_forms(w, &forms)) {
      for (std::string& form : forms) args.push_back(std::move(form));
      continue;
    }
    std::string arg;
    for (const Piece& p : w.pieces)
      arg += p.kind == Piece::Code ? code_host_form(p.text, arg.empty(), false)
                                   : sjis::to_utf8(p.text);
    args.push_back(std::move(arg));
  }
  return args;
}

std::string host_shell_text(std::string_view text) {
  std::string out;
  bool command_word = true;
  for (const Token& t : split_words(text, Syntax::Shell)) {
    out += t.blanks;
    if (!t.op.empty()) {
      out += t.op;
      if (ends_command(t.op.back())) command_word = true;
      continue;
    }
    const Word& w = t.word;
    if (w.pieces.empty()) continue;
    bool code = w.has_code();
    std::string batch;
    std::vector<std::string> forms;
    if (command_word && !w.quoted && find_batch(w.dos_text(), &batch)) {
      out += shell_quote(interpreter_host_path()) + " " + shell_quote(batch);
    } else if (whole_word_forms(w, &forms)) {
      for (size_t k = 0; k < forms.size(); ++k)
        out += (k ? " " : "") + (code ? single_quoted(forms[k]) : shell_quote(forms[k]));
    } else {
      bool start = true;  // nothing of the word's text so far
      bool whole = w.dos_text().size() == code_bytes(w);
      for (const Piece& p : w.pieces) {
        if (p.kind == Piece::Code)
          out += single_quoted(code_host_form(p.text, start, whole));
        else if (p.quote != 0)
          out += p.quote + sjis::to_utf8(p.text) + p.quote;
        else
          out += sjis::to_utf8(p.text);
        start = start && p.text.empty();
      }
    }
    command_word = false;
  }
  return out;
}

std::string interpreter_host_path() {
  const char* spec = std::getenv("COMSPEC");
  if (spec == nullptr || *spec == '\0') return "/bin/sh";
  if (spec[0] == '/') return spec;
  std::string host;
  if (dos::program_host_path(spec, &host)) return host;
  return "/bin/sh";
}

Result run_dos_program(const char* dos_path, std::string_view dos_arguments, Options options) {
  std::string host;
  if (dos_path == nullptr || !dos::program_host_path(dos_path, &host)) {
    Result r;
    r.error = ENOENT;
    return r;
  }
  return run_host_program(host, dos_arguments, std::move(options));
}

Result run_host_program(const std::string& host, std::string_view dos_arguments, Options options) {
  std::vector<std::string> argv{host};
  for (std::string& a : host_arguments(dos_arguments)) argv.push_back(std::move(a));
  if (options.working_dir.empty()) options.working_dir = dos_current_host_dir();
  return run(argv, options);
}

Result run_interpreter(std::string_view tail, Options options) {
  size_t i = 0;
  while (i < tail.size() && is_blank(tail[i])) ++i;
  std::vector<std::string> argv{interpreter_host_path()};
  if (i + 2 <= tail.size() && tail[i] == '/' && (tail[i + 1] == 'C' || tail[i + 1] == 'c') &&
      (i + 2 == tail.size() || is_blank(tail[i + 2]))) {
    std::string_view text = tail.substr(std::min(i + 3, tail.size()));
    argv.push_back("-c");
    argv.push_back(host_shell_text(text));
  } else {
    for (std::string& a : host_arguments(tail.substr(i))) argv.push_back(std::move(a));
  }
  if (options.working_dir.empty()) options.working_dir = dos_current_host_dir();
  Result result = run(argv, options);
  // The interpreter reports a command that a signal ended as 128 + its
  // number: the user's break ended it.
  if (result.started && !result.signal && result.exit_code == 128 + SIGINT)
    result.interrupted = true;
  return result;
}

}  // namespace host_process
