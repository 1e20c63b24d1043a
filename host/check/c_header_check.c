/* Compiled as C (not linked) so that the public header stays usable from C. */
#include "sandtray/sandtray.h"

static void on_message(void* user, const char* text) {
  (void)user;
  (void)text;
}

int sandtray_c_header_check(void);
int sandtray_c_header_check(void) {
  sandtray_settings settings;
  sandtray_module* module;
  char error[256];
  sandtray_settings_default(&settings);
  module = sandtray_create(&settings, error, sizeof error);
  if (!module) return 1;
  sandtray_set_message_callback(module, on_message, NULL);
  return sandtray_destroy(module);
}
