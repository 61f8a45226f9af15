/* A library whose constructor starts a helper process that would live ten minutes, and writes
   the helper's pid to the file that NIVALO_TEST_HELPER_PID names. With NIVALO_TEST_HELPER_SETSID
   set the helper leaves for a session (and a process group) of its own. */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void StartHelper(void) {
  const char* record = getenv("NIVALO_TEST_HELPER_PID");
  if (record == NULL) return;
  const pid_t helper = fork();
  if (helper == 0) {
    if (getenv("NIVALO_TEST_HELPER_SETSID") != NULL) setsid();
    sleep(600);
    _exit(0);
  }
  FILE* out = fopen(record, "w");
  if (out != NULL) {
    fprintf(out, "%d\n", (int)helper);
    fclose(out);
  }
}
