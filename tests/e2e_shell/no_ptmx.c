/* Preloaded by the tests: no pseudo-terminal can be had. */
#include <errno.h>
#include <stdlib.h>

int posix_openpt(int flags) {
  (void)flags;
  errno = ENOENT;
  return -1;
}
