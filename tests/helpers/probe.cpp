// A command for the launcher tests. Appends one line to $TOVA_PROBE_LOG:
//   argv=<arg0>|<arg1>|...;cwd=<host working directory>;launcher=<TOVA_LAUNCHER or ->
// and ends with the exit code in $TOVA_PROBE_EXIT (0 when unset).
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  std::string line = "argv=";
  for (int i = 0; i < argc; ++i) line += (i ? "|" : "") + std::string(argv[i]);
  char cwd[PATH_MAX] = "";
  if (getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = '\0';
  line += ";cwd=" + std::string(cwd);
  const char* launcher = std::getenv("TOVA_LAUNCHER");
  line += ";launcher=" + std::string(launcher ? launcher : "-");
  if (const char* log = std::getenv("TOVA_PROBE_LOG")) {
    if (FILE* f = std::fopen(log, "a")) {
      std::fprintf(f, "%s\n", line.c_str());
      std::fclose(f);
    }
  }
  const char* code = std::getenv("TOVA_PROBE_EXIT");
  return code ? std::atoi(code) : 0;
}
