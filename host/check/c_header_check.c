/* Compiled as C (not linked) so that the public header stays usable from C. */
#include "sandtray/sandtray.h"

static void on_message(void* user, const char* text) {
  (void)user;
  (void)text;
}

static void on_log(void* user, int level, const char* text) {
  (void)user;
  (void)level;
  (void)text;
}

/* A prototype ahead of the definition satisfies -Wmissing-prototypes, since this function is not
   static and sandtray.h does not declare it. */
int sandtray_c_header_check(void);
int sandtray_c_header_check(void) {
  sandtray_settings settings;
  sandtray_module* module;
  char error[256];
  double progress;
  sandtray_settings_default(&settings);
  /* This field spells out its function type, while sandtray_set_log_callback takes
     sandtray_log_fn; one handler has to fit both. */
  settings.log_callback = on_log;
  module = sandtray_create(&settings, error, sizeof error);
  if (!module) return 1;
  sandtray_set_message_callback(module, on_message, NULL);
  sandtray_set_log_callback(module, on_log, NULL);
  /* The message handler fits here because both callback types take a user pointer and a text. */
  sandtray_set_scene_callback(module, on_message, NULL);
  sandtray_get_launch_status(module, error, sizeof error, &progress);
  sandtray_set_screen(module, 1080, 1920, 160.0, SANDTRAY_ORIENTATION_PORTRAIT);
  sandtray_feed_key(module, SANDTRAY_KEY_SPACE, 1);
  sandtray_feed_joystick(module, 0.0, 1.0);
  return sandtray_destroy(module);
}
