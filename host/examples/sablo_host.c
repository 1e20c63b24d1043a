/* A small host of the sandtray module, in C: launches the product "Sablo" against a content
 * server and prints what the module tells it (messages, log lines at warning and above, the
 * launch's stage and progress, scene activations).
 *
 *   sablo_host CONTENT_BASE PACKAGE_DIR DATA_DIR [--clock-step SECONDS] [--fps N] [--timeout SECONDS]
 *
 * CONTENT_BASE is the content server's release base, e.g. http://127.0.0.1:8642/master/ (as
 * `sandtray serve` serves the tree `sandtray pack` makes). PACKAGE_DIR is the application
 * package (share/sandtray/package of an installed tree). DATA_DIR receives the module's data
 * (made if missing). Without --clock-step the module runs on the real clock, paced to --fps
 * (default 30) frames a second; with it, on a simulated clock, frames back to back. The launch
 * is given --timeout real seconds (default 60).
 *
 * Exit code 0 when the product's main scene became active, 1 when the launch failed or timed
 * out, 2 for a bad command line.
 */
#define _POSIX_C_SOURCE 200112L

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <sandtray/sandtray.h>

#define MAIN_SCENE "MainScene_Sablo"

static const char* const kParameters =
    "{\"route\": \"Sablo\", \"role\": \"user\", \"from\": \"\", \"path\": \"\", \"userId\": \"example-user\","
    " \"appSecret\": \"example-secret-not-real\", \"commonParams\": {\"appid\": \"example\", \"client\": \"android\"}}";

struct host_state {
  int messages;
  int warnings;
  int errors;
  int main_scene_active;
};

static double now_seconds(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static const char* level_name(int level) {
  switch (level) {
    case SANDTRAY_LOG_ERROR: return "error";
    case SANDTRAY_LOG_ASSERT: return "assert";
    case SANDTRAY_LOG_WARNING: return "warning";
    case SANDTRAY_LOG_EXCEPTION: return "exception";
    default: return "info";
  }
}

static void on_log(void* user, int level, const char* text) {
  struct host_state* state = (struct host_state*)user;
  if (level == SANDTRAY_LOG_INFO) return;
  if (level == SANDTRAY_LOG_WARNING)
    ++state->warnings;
  else
    ++state->errors;
  printf("log %s: %s\n", level_name(level), text);
}

static void on_message(void* user, const char* text) {
  struct host_state* state = (struct host_state*)user;
  ++state->messages;
  printf("message: \"%s\"\n", text);
}

static void on_scene(void* user, const char* name) {
  struct host_state* state = (struct host_state*)user;
  printf("scene active: %s\n", name);
  if (strcmp(name, MAIN_SCENE) == 0) state->main_scene_active = 1;
}

static int parse_number(const char* text, double* out) {
  char* end = NULL;
  *out = strtod(text, &end);
  return end != text && *end == '\0';
}

static int usage(const char* why) {
  fprintf(stderr, "sablo_host: %s\n", why);
  fprintf(stderr,
          "usage: sablo_host CONTENT_BASE PACKAGE_DIR DATA_DIR [--clock-step SECONDS] [--fps N] [--timeout SECONDS]\n");
  return 2;
}

int main(int argc, char** argv) {
  struct host_state state = {0, 0, 0, 0};
  sandtray_settings settings;
  sandtray_module* module;
  char error[512];
  char text[256];
  char settings_json[1024];
  char persistent[1024];
  char cache[1024];
  char stage[256] = "";
  double clock_step = 0.0, fps = 30.0, timeout = 60.0, started;
  int reported_percent = -1, frames = 0, state_code = 1, i;

  if (argc < 4) return usage("missing arguments");
  for (i = 4; i < argc; i += 2) {
    double* target = NULL;
    if (strcmp(argv[i], "--clock-step") == 0) target = &clock_step;
    if (strcmp(argv[i], "--fps") == 0) target = &fps;
    if (strcmp(argv[i], "--timeout") == 0) target = &timeout;
    if (!target) return usage("unknown option");
    if (i + 1 >= argc || !parse_number(argv[i + 1], target) || *target < 0) return usage("an option needs a number");
  }
  if (snprintf(settings_json, sizeof settings_json, "{\"content\": {\"releaseBase\": \"%s\", \"testBase\": \"%s\"}}",
               argv[1], argv[1]) >= (int)sizeof settings_json ||
      snprintf(persistent, sizeof persistent, "%s/persistent", argv[3]) >= (int)sizeof persistent ||
      snprintf(cache, sizeof cache, "%s/cache", argv[3]) >= (int)sizeof cache)
    return usage("an argument is too long");

  printf("sandtray library %s\n", sandtray_version());
  sandtray_settings_default(&settings);
  settings.persistent_data_path = persistent;
  settings.temporary_cache_path = cache;
  settings.package_path = argv[2];
  settings.settings_json = settings_json;
  settings.clock_step = clock_step;
  settings.log_callback = on_log;
  settings.log_user = &state;
  module = sandtray_create(&settings, error, sizeof error);
  if (!module) {
    printf("the module did not start: %s\n", error);
    return 1;
  }
  sandtray_get_app_version(module, text, sizeof text);
  printf("app version %s, %s clock\n", text, clock_step > 0 ? "simulated" : "real");
  sandtray_set_message_callback(module, on_message, &state);
  sandtray_set_scene_callback(module, on_scene, &state);
  sandtray_set_screen(module, 1080, 1920, 440.0, SANDTRAY_ORIENTATION_PORTRAIT);
  sandtray_set_target_frame_rate(module, (int)fps);

  if (sandtray_load_scene(module, "LoadingScene") != SANDTRAY_OK) {
    printf("the launcher scene did not load\n");
    sandtray_destroy(module);
    return 1;
  }
  started = now_seconds();
  while (now_seconds() - started < timeout) {
    double progress = 0.0;
    int percent;
    int running = sandtray_run_frame(module);
    ++frames;
    if (running < 0) {
      printf("frame %d failed\n", frames);
      break;
    }
    /* The launcher has started and sent its stored message: hand it the host's parameters. */
    if (frames == 1) sandtray_call(module, "LoadSceneManager", "ParametersTransmit", kParameters);

    sandtray_get_launch_status(module, text, sizeof text, &progress);
    percent = (int)(progress * 100.0);
    if (strcmp(text, stage) != 0) {
      strcpy(stage, text);
      reported_percent = percent;
      printf("stage: %s %d%%\n", stage, percent);
    } else if (percent / 25 != reported_percent / 25) {
      reported_percent = percent;
      printf("stage: %s %d%%\n", stage, percent);
    }
    /* Done once the main scene is active and the launcher has reported the end of its load. */
    if (state.main_scene_active && strcmp(stage, "done") == 0) {
      sandtray_get_active_scene(module, text, sizeof text);
      printf("launched: %s is active after %d frames (%.2f s)\n", text, frames, now_seconds() - started);
      state_code = 0;
      break;
    }
    if (strcmp(stage, "failed") == 0) {
      printf("launch failed\n");
      break;
    }
    if (running == 0) {
      printf("the application quit\n");
      break;
    }
  }
  if (state_code != 0 && strcmp(stage, "failed") != 0 && now_seconds() - started >= timeout)
    printf("timed out after %d frames in stage '%s'\n", frames, stage);
  sandtray_destroy(module);
  printf("summary: %d messages, %d warnings, %d errors\n", state.messages, state.warnings, state.errors);
  return state_code;
}
