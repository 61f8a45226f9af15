/* A library whose constructor never returns: loading it would hold the program forever. */
#include <unistd.h>

__attribute__((constructor)) static void WaitForever(void) {
  for (;;) pause();
}
