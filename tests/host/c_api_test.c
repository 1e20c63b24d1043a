/* The C interface as a C host uses it (compiled as C99): the log and scene callbacks, the state
 * queries, frame pacing, the screen, key codes and the joystick. The scene side is the probe
 * component of CApiProbe.cpp in the scenes of tests/host/package.
 *
 * Each check that fails prints its line; the program exits 1 when any failed. */
#define _POSIX_C_SOURCE 200809L

#include <math.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "sandtray/sandtray.h"

#ifndef CAPI_TEST_PACKAGE
#error "CAPI_TEST_PACKAGE must name the test package directory"
#endif

/* Raised by CHECK and check_text without a lock, so checks belong on the main thread. The threads
   started below hand their results back in a struct instead. */
static int g_failures = 0;

/* The loop that runs once makes the macro a single statement, so it can follow an `if` without
   braces. A failed check does not leave the test, which is why each test returns by itself when it
   has no module. */
#define CHECK(condition)                                                        \
  do {                                                                          \
    if (!(condition)) {                                                         \
      ++g_failures;                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
    }                                                                           \
  } while (0)

/* Passes the caller's line number, since __LINE__ inside the function would name the function's
   own line in each message. */
#define CHECK_TEXT(actual, expected) check_text((actual), (expected), __LINE__)

/* Evaluates `actual` once: it may be a call that runs a frame. */
static void check_text(const char* actual, const char* expected, int line) {
  if (strcmp(actual, expected) == 0) return;
  ++g_failures;
  fprintf(stderr, "%s:%d: got \"%s\", expected \"%s\"\n", __FILE__, line, actual, expected);
}

/* Lines beyond this many are dropped by heard_add, so a test that counts lines must stay below it. */
#define MAX_LINES 64

/* What the callbacks heard. */
struct heard {
  char lines[MAX_LINES][256];
  int levels[MAX_LINES];
  int count;
  int off_thread; /* a callback ran on another thread than the module's */
  /* Set by heard_reset to the thread that calls it, which must be the one that runs the module's
     frames. */
  pthread_t module_thread;
  sandtray_module* module;
  /* What sandtray_run_frame returned when called from inside the log callback. It stays at 99
     while no such call was made. */
  int nested_frame;
};

static void heard_reset(struct heard* heard) {
  /* This clears `module` as well, so a test that needs the field sets it after the reset. */
  memset(heard, 0, sizeof *heard);
  heard->module_thread = pthread_self();
  heard->nested_frame = 99;
}

static void heard_add(struct heard* heard, int level, const char* text) {
  /* Checked before the room for lines, so a call on the wrong thread is noted even when the list
     is full. */
  if (!pthread_equal(pthread_self(), heard->module_thread)) heard->off_thread = 1;
  if (heard->count == MAX_LINES) return;
  /* A text longer than 255 characters is cut to fit its slot and still ends in a NUL. */
  snprintf(heard->lines[heard->count], sizeof heard->lines[0], "%s", text);
  heard->levels[heard->count] = level;
  ++heard->count;
}

/* The index of the first line holding `fragment` at `level` (-1: any level), or -1. */
static int heard_find(const struct heard* heard, int level, const char* fragment) {
  int i;
  for (i = 0; i < heard->count; ++i)
    if ((level < 0 || heard->levels[i] == level) && strstr(heard->lines[i], fragment)) return i;
  return -1;
}

static void on_log(void* user, int level, const char* text) { heard_add((struct heard*)user, level, text); }

static void on_log_reentering(void* user, int level, const char* text) {
  struct heard* heard = (struct heard*)user;
  /* The line is recorded before the nested frame is tried, so it stands ahead of the refusal in
     the list. The refusal is logged through this same callback and starts no further frame unless
     its text holds the trigger word too. */
  heard_add(heard, level, text);
  if (strstr(text, "reenter")) heard->nested_frame = sandtray_run_frame(heard->module);
}

/* Serves both the message and the scene callback. These carry no level, so -1 is stored, and
   heard_find must be asked for any level to find such lines. */
static void on_text(void* user, const char* text) { heard_add((struct heard*)user, -1, text); }

static char g_root[256];
static char g_persistent[300];
static char g_cache[300];

/* The paths point to static buffers that main fills before the first test. A clock_step of 0 runs
   on the real clock, and a positive one advances a simulated clock by that many seconds a frame. */
static void settings_for_test(sandtray_settings* settings, double clock_step) {
  sandtray_settings_default(settings);
  settings->persistent_data_path = g_persistent;
  settings->temporary_cache_path = g_cache;
  settings->package_path = CAPI_TEST_PACKAGE;
  settings->clock_step = clock_step;
}

/* Returns NULL after printing the reason when the module does not start. Otherwise the caller owns
   the module and must destroy it. */
static sandtray_module* create_module(double clock_step) {
  sandtray_settings settings;
  char error[256];
  sandtray_module* module;
  settings_for_test(&settings, clock_step);
  module = sandtray_create(&settings, error, sizeof error);
  if (!module) fprintf(stderr, "the module did not start: %s\n", error);
  return module;
}

/* The monotonic clock is not moved when the system time is set, so differences between two
   readings stay meaningful. */
static double now_seconds(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* Runs a frame in which the probe reports, and returns its report (empty when none came). */
static const char* report(sandtray_module* module, struct heard* heard) {
  /* The buffer is shared by all calls, so a report must be compared before the next one is asked
     for. CHECK_TEXT does so. */
  static char text[256];
  int before = heard->count;
  text[0] = '\0';
  /* The result is not checked: a call that fails leaves the text empty, and the caller's
     comparison then fails. The caller must have installed on_text with this same `heard` as the
     message callback. */
  sandtray_call(module, "Probe", "Report", "");
  sandtray_run_frame(module);
  /* The last line is taken, and only if the count grew, so an older report is never returned as a
     new one. */
  if (heard->count > before) snprintf(text, sizeof text, "%s", heard->lines[heard->count - 1]);
  return text;
}

static void test_versions_and_state_queries(void) {
  sandtray_settings settings;
  sandtray_module* module;
  char error[256];
  char text[16];
  /* Starts at a value that no query should give, so that the 0.0 checked below must have been
     written by the call. */
  double progress = 7.0;
  const char* version = sandtray_version();

  CHECK(version != NULL && version[0] >= '0' && version[0] <= '9');
  settings_for_test(&settings, 1.0 / 30.0);
  settings.version = "3.1.4-beta";
  module = sandtray_create(&settings, error, sizeof error);
  CHECK(module != NULL);
  if (!module) return;

  CHECK(sandtray_get_app_version(module, text, sizeof text) == 10);
  CHECK_TEXT(text, "3.1.4-beta");
  /* Cut to fit, with the whole length returned so that a host can ask again. */
  CHECK(sandtray_get_app_version(module, text, 4) == 10);
  /* A size of 4 leaves room for three characters and the closing NUL, so "3.1.4-beta" becomes
     "3.1". */
  CHECK_TEXT(text, "3.1");
  /* No buffer with size 0 asks for the length alone. No buffer with a size above 0 is an error, as
     the next check shows. */
  CHECK(sandtray_get_app_version(module, NULL, 0) == 10);
  CHECK(sandtray_get_app_version(module, NULL, 8) == -1);
  CHECK(sandtray_get_app_version(NULL, text, sizeof text) == -1);

  /* No scene has been loaded yet, and the module still gives its scene a name of 8 letters. */
  CHECK(sandtray_get_active_scene(module, text, sizeof text) == 8);
  CHECK_TEXT(text, "Untitled");
  CHECK(sandtray_get_launch_status(module, text, sizeof text, &progress) == 0);
  CHECK_TEXT(text, "");
  CHECK(progress == 0.0);
  CHECK(sandtray_get_launch_status(NULL, text, sizeof text, &progress) == -1);
  CHECK(sandtray_destroy(module) == SANDTRAY_OK);
}

static void test_log_callback_runs_on_the_module_thread(void) {
  struct heard heard;
  sandtray_module* module = create_module(1.0 / 30.0);
  int before;
  CHECK(module != NULL);
  if (!module) return;
  heard_reset(&heard);
  heard.module = module;
  CHECK(sandtray_set_log_callback(NULL, on_log, &heard) == SANDTRAY_ERROR_ARGUMENT);
  CHECK(sandtray_set_log_callback(module, on_log, &heard) == SANDTRAY_OK);

  /* A line written on the module's thread arrives at once, with its level. */
  CHECK(sandtray_load_scene(module, "Missing") == SANDTRAY_ERROR_FAILED);
  /* No frame has run yet, so the line must have come while sandtray_load_scene was still running. */
  CHECK(heard_find(&heard, SANDTRAY_LOG_ERROR, "Missing") >= 0);

  /* A worker's line arrives at the start of the frame after it was written, on this thread. */
  CHECK(sandtray_load_scene(module, "Probe") == SANDTRAY_OK);
  sandtray_call(module, "Probe", "LogFromWorker", "from the worker");
  /* This frame delivers the call, and the worker writes its line after the frame's start. The line
     therefore has to wait for the second frame. */
  sandtray_run_frame(module);
  CHECK(heard_find(&heard, -1, "from the worker") < 0);
  sandtray_run_frame(module);
  CHECK(heard_find(&heard, SANDTRAY_LOG_WARNING, "from the worker") >= 0);
  CHECK(!heard.off_thread);

  /* A host thread's refused call is logged there and heard here at the next frame. */
  sandtray_call(module, "Probe", "Warn", "plain warning");
  sandtray_run_frame(module);
  CHECK(heard_find(&heard, SANDTRAY_LOG_WARNING, "plain warning") >= 0);

  /* From inside the callback a frame is refused, and the refusal is heard too. */
  CHECK(sandtray_set_log_callback(module, on_log_reentering, &heard) == SANDTRAY_OK);
  sandtray_call(module, "Probe", "Warn", "reenter");
  sandtray_run_frame(module);
  /* -1 is the refusal. A value of 99 would mean that the callback never saw the trigger word and
     tried no frame. */
  CHECK(heard.nested_frame == -1);
  CHECK(heard_find(&heard, SANDTRAY_LOG_ERROR, "sandtray_run_frame refused") >= 0);

  /* Removed: nothing more arrives. */
  CHECK(sandtray_set_log_callback(module, NULL, NULL) == SANDTRAY_OK);
  /* The count is taken after the removal, because `heard` still holds the lines of the steps
     above. */
  before = heard.count;
  sandtray_call(module, "Probe", "Warn", "not heard");
  sandtray_run_frame(module);
  CHECK(heard.count == before);

  /* A worker's line still pending when the module stops reaches the callback during destroy. */
  CHECK(sandtray_set_log_callback(module, on_log, &heard) == SANDTRAY_OK);
  sandtray_call(module, "Probe", "LogFromWorker", "pending at the stop");
  /* One frame only, so that the worker's line is written but not yet handed over when destroy is
     called. */
  sandtray_run_frame(module);
  CHECK(heard_find(&heard, -1, "pending at the stop") < 0);
  /* The callback still runs inside this call, so `heard` must stay alive until it returns. */
  CHECK(sandtray_destroy(module) == SANDTRAY_OK);
  CHECK(heard_find(&heard, SANDTRAY_LOG_WARNING, "pending at the stop") >= 0);
  CHECK(!heard.off_thread);
}

static void test_the_settings_log_callback_is_installed_at_create(void) {
  struct heard heard;
  sandtray_settings settings;
  sandtray_module* module;
  char error[256];
  /* Done before the module is created, since the callback may be called from then on and heard_add
     needs the thread stored here. */
  heard_reset(&heard);
  settings_for_test(&settings, 1.0 / 30.0);
  settings.log_callback = on_log;
  settings.log_user = &heard;
  module = sandtray_create(&settings, error, sizeof error);
  CHECK(module != NULL);
  if (!module) return;
  CHECK(sandtray_load_scene(module, "Probe") == SANDTRAY_OK);
  sandtray_call(module, "Probe", "Warn", "installed at create");
  sandtray_run_frame(module);
  CHECK(heard_find(&heard, SANDTRAY_LOG_WARNING, "installed at create") >= 0);
  CHECK(sandtray_destroy(module) == SANDTRAY_OK);
}

static void test_scene_callback_and_active_scene(void) {
  struct heard heard;
  char name[64];
  int frames;
  sandtray_module* module = create_module(1.0 / 30.0);
  CHECK(module != NULL);
  if (!module) return;
  heard_reset(&heard);
  CHECK(sandtray_set_scene_callback(NULL, on_text, &heard) == SANDTRAY_ERROR_ARGUMENT);
  CHECK(sandtray_set_scene_callback(module, on_text, &heard) == SANDTRAY_OK);

  CHECK(sandtray_load_scene(module, "Probe") == SANDTRAY_OK);
  /* A load by the host reports the scene before it returns: one line is there although no frame
     has run. */
  CHECK(heard.count == 1);
  CHECK_TEXT(heard.lines[0], "Probe");
  CHECK(sandtray_get_active_scene(module, name, sizeof name) == 5);
  CHECK_TEXT(name, "Probe");

  /* A load the scene starts activates at the end of a frame; the callback hears it then. */
  sandtray_call(module, "Probe", "LoadAsync", "Other");
  /* The load may take several frames. The limit of 30 turns one that never finishes into a failed
     check instead of an endless loop. */
  for (frames = 0; frames < 30 && heard.count < 2; ++frames) sandtray_run_frame(module);
  CHECK(heard.count == 2);
  if (heard.count == 2) CHECK_TEXT(heard.lines[1], "Other");
  sandtray_get_active_scene(module, name, sizeof name);
  CHECK_TEXT(name, "Other");
  CHECK(!heard.off_thread);

  CHECK(sandtray_set_scene_callback(module, NULL, NULL) == SANDTRAY_OK);
  CHECK(sandtray_load_scene(module, "Probe") == SANDTRAY_OK);
  /* The load succeeds as before, but with the callback removed the count stays at the two scenes
     heard earlier. */
  CHECK(heard.count == 2);
  CHECK(sandtray_destroy(module) == SANDTRAY_OK);
}

/* Carries the module to the reading thread and its answer back. The main thread looks at the
   answer only after the join. */
struct status_read {
  sandtray_module* module;
  char stage[64];
  double progress;
  int length;
};

static void* read_status(void* argument) {
  struct status_read* read = (struct status_read*)argument;
  read->length = sandtray_get_launch_status(read->module, read->stage, sizeof read->stage, &read->progress);
  return NULL;
}

static void test_launch_status_is_readable_from_any_thread_and_belongs_to_one_run(void) {
  struct status_read read;
  pthread_t thread;
  char stage[64];
  /* Starts outside the range of a progress value, so a query that did not write it would be
     noticed. */
  double progress = -1;
  sandtray_module* module = create_module(1.0 / 30.0);
  CHECK(module != NULL);
  if (!module) return;
  CHECK(sandtray_load_scene(module, "Probe") == SANDTRAY_OK);
  sandtray_call(module, "Probe", "SetStatus", "downloading:0.25");
  sandtray_run_frame(module);
  /* The probe's text holds the stage and the progress, split at the colon. The return value is the
     length of the stage, 11 letters for "downloading". */
  CHECK(sandtray_get_launch_status(module, stage, sizeof stage, &progress) == 11);
  CHECK_TEXT(stage, "downloading");
  /* 0.25 has an exact binary value, so it can be compared with ==. */
  CHECK(progress == 0.25);
  /* A host that wants just the stage may pass no place for the progress. */
  CHECK(sandtray_get_launch_status(module, stage, sizeof stage, NULL) == 11);

  /* Cleared first, so that the values checked after the join can only come from the thread's own
     query. */
  memset(&read, 0, sizeof read);
  read.module = module;
  CHECK(pthread_create(&thread, NULL, read_status, &read) == 0);
  pthread_join(thread, NULL);
  CHECK(read.length == 11);
  CHECK_TEXT(read.stage, "downloading");
  CHECK(read.progress == 0.25);

  /* Out of range is clamped. */
  sandtray_call(module, "Probe", "SetStatus", "loading_scene:7");
  sandtray_run_frame(module);
  sandtray_get_launch_status(module, stage, sizeof stage, &progress);
  CHECK_TEXT(stage, "loading_scene");
  /* The 7 sent by the probe is held to the upper end of the range, 1.0. */
  CHECK(progress == 1.0);
  CHECK(sandtray_destroy(module) == SANDTRAY_OK);

  /* The next module starts with no status. */
  module = create_module(1.0 / 30.0);
  CHECK(module != NULL);
  if (!module) return;
  CHECK(sandtray_get_launch_status(module, stage, sizeof stage, &progress) == 0);
  /* `progress` still held 1.0 from the first module, so 0.0 shows both that the status was reset
     and that the query wrote it. */
  CHECK(progress == 0.0);
  CHECK(sandtray_destroy(module) == SANDTRAY_OK);
}

static void test_target_frame_rate_paces_the_real_clock_only(void) {
  const int frames = 10;
  double started, elapsed;
  int i;
  /* A step of 0 selects the real clock, the one case in which frames are held back to the target
     rate. */
  sandtray_module* module = create_module(0.0);
  CHECK(module != NULL);
  if (!module) return;
  CHECK(sandtray_set_target_frame_rate(module, 5000) == SANDTRAY_ERROR_ARGUMENT);
  CHECK(sandtray_set_target_frame_rate(NULL, 30) == SANDTRAY_ERROR_ARGUMENT);
  CHECK(sandtray_set_target_frame_rate(module, 100) == SANDTRAY_OK);
  started = now_seconds();
  for (i = 0; i < frames; ++i) sandtray_run_frame(module);
  /* Each of the 10 frames should last 1/100 s, 0.1 s together. The check below allows 1 ms less
     for the clock's rounding. */
  elapsed = now_seconds() - started;
  /* Every frame lasts at least its share: 10 frames at 100 a second take 0.1 s or more. */
  CHECK(elapsed >= 0.099);
  CHECK(sandtray_destroy(module) == SANDTRAY_OK);

  /* A simulated clock is never slept for: 5 frames at 1 a second do not take 5 seconds. */
  module = create_module(1.0);
  CHECK(module != NULL);
  if (!module) return;
  CHECK(sandtray_set_target_frame_rate(module, 1) == SANDTRAY_OK);
  started = now_seconds();
  for (i = 0; i < 5; ++i) sandtray_run_frame(module);
  /* Paced frames would need about 5 s. The limit of 4 s tells the two cases apart and still leaves
     a slow machine plenty of time. */
  CHECK(now_seconds() - started < 4.0);
  CHECK(sandtray_destroy(module) == SANDTRAY_OK);
}

/* Carries the module to the feeding thread and the outcome of its calls back. */
struct screen_feed {
  sandtray_module* module;
  int result;
};

static void* feed_from_thread(void* argument) {
  struct screen_feed* feed = (struct screen_feed*)argument;
  feed->result = sandtray_set_screen(feed->module, 800, 600, 96.0, SANDTRAY_ORIENTATION_LANDSCAPE_RIGHT);
  /* The joystick is fed only when the screen was accepted, so `result` keeps the first failure. */
  if (feed->result == SANDTRAY_OK) feed->result = sandtray_feed_joystick(feed->module, -1.0, 0.0);
  return NULL;
}

static void test_screen_reaches_the_scene_and_resets_with_the_module(void) {
  struct heard heard;
  struct screen_feed feed;
  pthread_t thread;
  sandtray_module* module = create_module(1.0 / 30.0);
  CHECK(module != NULL);
  if (!module) return;
  heard_reset(&heard);
  sandtray_set_message_callback(module, on_text, &heard);
  CHECK(sandtray_load_scene(module, "Probe") == SANDTRAY_OK);
  /* The report before any screen was set gives the defaults that the last check of this test
     expects again from a new module. */
  CHECK_TEXT(report(module, &heard), "screen 1080x1920 dpi 160 Portrait layers 1 W 0 H 0.00 V 0.00");

  /* On the module's thread at once. */
  CHECK(sandtray_set_screen(module, 1920, 1080, 320.0, SANDTRAY_ORIENTATION_LANDSCAPE_LEFT) == SANDTRAY_OK);
  CHECK_TEXT(report(module, &heard), "screen 1920x1080 dpi 320 LandscapeLeft layers 1 W 0 H 0.00 V 0.00");

  /* Refused values change nothing. */
  CHECK(sandtray_set_screen(module, 0, 1080, 320.0, SANDTRAY_ORIENTATION_PORTRAIT) == SANDTRAY_ERROR_ARGUMENT);
  /* Each refused call spoils one argument and keeps the others valid, so a refusal can only be due
     to that one. The orientations 0 and 5 lie just outside the accepted values. */
  CHECK(sandtray_set_screen(module, 100, -1, 320.0, SANDTRAY_ORIENTATION_PORTRAIT) == SANDTRAY_ERROR_ARGUMENT);
  CHECK(sandtray_set_screen(module, 100, 100, 0.0, SANDTRAY_ORIENTATION_PORTRAIT) == SANDTRAY_ERROR_ARGUMENT);
  CHECK(sandtray_set_screen(module, 100, 100, NAN, SANDTRAY_ORIENTATION_PORTRAIT) == SANDTRAY_ERROR_ARGUMENT);
  CHECK(sandtray_set_screen(module, 100, 100, 160.0, 0) == SANDTRAY_ERROR_ARGUMENT);
  CHECK(sandtray_set_screen(module, 100, 100, 160.0, 5) == SANDTRAY_ERROR_ARGUMENT);
  CHECK(sandtray_set_screen(NULL, 100, 100, 160.0, 1) == SANDTRAY_ERROR_ARGUMENT);
  CHECK_TEXT(report(module, &heard), "screen 1920x1080 dpi 320 LandscapeLeft layers 1 W 0 H 0.00 V 0.00");

  /* From another thread: seen by the calls of the next frame. */
  feed.module = module;
  /* A value set before the thread starts, so that SANDTRAY_OK afterwards can only have come from
     the thread. */
  feed.result = -9;
  CHECK(pthread_create(&thread, NULL, feed_from_thread, &feed) == 0);
  pthread_join(thread, NULL);
  CHECK(feed.result == SANDTRAY_OK);
  /* Both feeds of the thread arrive in one frame: the new screen, and the joystick as H -1.00. */
  CHECK_TEXT(report(module, &heard), "screen 800x600 dpi 96 LandscapeRight layers 1 W 0 H -1.00 V 0.00");

  /* The next module starts with the default screen and sorting layers. */
  sandtray_call(module, "Probe", "AddLayer", "Popups");
  /* This frame runs AddLayer before the report is asked for. The layer count goes from 1 to 2, and
     the joystick value from the thread still holds. */
  sandtray_run_frame(module);
  CHECK_TEXT(report(module, &heard), "screen 800x600 dpi 96 LandscapeRight layers 2 W 0 H -1.00 V 0.00");
  CHECK(sandtray_destroy(module) == SANDTRAY_OK);
  module = create_module(1.0 / 30.0);
  CHECK(module != NULL);
  if (!module) return;
  /* The first module's lines are dropped, so that the report below can only come from the new one. */
  heard_reset(&heard);
  sandtray_set_message_callback(module, on_text, &heard);
  CHECK(sandtray_load_scene(module, "Probe") == SANDTRAY_OK);
  CHECK_TEXT(report(module, &heard), "screen 1080x1920 dpi 160 Portrait layers 1 W 0 H 0.00 V 0.00");
  CHECK(sandtray_destroy(module) == SANDTRAY_OK);
}

static void test_keys_by_name_and_the_joystick_reach_the_axes(void) {
  struct heard heard;
  sandtray_module* module = create_module(1.0 / 30.0);
  CHECK(module != NULL);
  if (!module) return;
  heard_reset(&heard);
  sandtray_set_message_callback(module, on_text, &heard);
  CHECK(sandtray_load_scene(module, "Probe") == SANDTRAY_OK);

  CHECK(sandtray_feed_key(module, SANDTRAY_KEY_W, 1) == SANDTRAY_OK);
  CHECK(sandtray_feed_joystick(module, 0.5, -0.25) == SANDTRAY_OK);
  /* The key and the joystick add up on an axis: W gives 1 and the joystick -0.25, so V is 0.75. H
     has the joystick's 0.5 alone. */
  CHECK_TEXT(report(module, &heard), "screen 1080x1920 dpi 160 Portrait layers 1 W 1 H 0.50 V 0.75");

  /* The last joystick value of a frame wins; it holds until the next one. */
  CHECK(sandtray_feed_joystick(module, 1.0, 1.0) == SANDTRAY_OK);
  CHECK(sandtray_feed_joystick(module, -0.5, 0.0) == SANDTRAY_OK);
  CHECK(sandtray_feed_key(module, SANDTRAY_KEY_W, 0) == SANDTRAY_OK);
  /* The pair 1.0, 1.0 was replaced before the frame and leaves no trace. W was released in the
     same frame, so V falls to 0. */
  CHECK_TEXT(report(module, &heard), "screen 1080x1920 dpi 160 Portrait layers 1 W 0 H -0.50 V 0.00");
  /* Nothing was fed since the last report, so the same H shows that the joystick value is kept
     from frame to frame. */
  CHECK_TEXT(report(module, &heard), "screen 1080x1920 dpi 160 Portrait layers 1 W 0 H -0.50 V 0.00");

  /* Arrow keys by their names feed the axes as well. */
  CHECK(sandtray_feed_joystick(module, 0.0, 0.0) == SANDTRAY_OK);
  CHECK(sandtray_feed_key(module, SANDTRAY_KEY_DOWN, 1) == SANDTRAY_OK);
  CHECK(sandtray_feed_key(module, SANDTRAY_KEY_RIGHT, 1) == SANDTRAY_OK);
  /* The joystick was centred first, so the full values come from the two arrow keys alone. Down is
     negative on the vertical axis. */
  CHECK_TEXT(report(module, &heard), "screen 1080x1920 dpi 160 Portrait layers 1 W 0 H 1.00 V -1.00");

  /* Each axis accepts -1 to 1 and refuses what lies beyond instead of clamping it, unlike the
     launch status. -1.01 is just outside. */
  CHECK(sandtray_feed_joystick(module, 1.5, 0.0) == SANDTRAY_ERROR_ARGUMENT);
  CHECK(sandtray_feed_joystick(module, 0.0, -1.01) == SANDTRAY_ERROR_ARGUMENT);
  CHECK(sandtray_feed_joystick(module, NAN, 0.0) == SANDTRAY_ERROR_ARGUMENT);
  CHECK(sandtray_feed_joystick(NULL, 0.0, 0.0) == SANDTRAY_ERROR_ARGUMENT);
  CHECK(sandtray_feed_key(module, 1000, 1) == SANDTRAY_ERROR_ARGUMENT);
  CHECK(sandtray_destroy(module) == SANDTRAY_OK);
}

int main(void) {
  const char* tmp = getenv("TMPDIR");
  /* An empty TMPDIR is treated like one that is not set. mkdtemp replaces the six X in g_root
     itself, so the name is final only after that call. */
  snprintf(g_root, sizeof g_root, "%s/sandtray-c-api-XXXXXX", tmp && *tmp ? tmp : "/tmp");
  if (!mkdtemp(g_root)) {
    perror("mkdtemp");
    return 1;
  }
  /* Built after mkdtemp, so that it holds the final name. The longest root has 255 characters, and
     with "/persistent" and the NUL it needs 267 of the 300 bytes. */
  snprintf(g_persistent, sizeof g_persistent, "%s/persistent", g_root);
  snprintf(g_cache, sizeof g_cache, "%s/cache", g_root);

  /* The tests run one after another on this thread, and each destroys the modules it made before
     it returns, so no two modules exist at once. */
  test_versions_and_state_queries();
  test_log_callback_runs_on_the_module_thread();
  test_the_settings_log_callback_is_installed_at_create();
  test_scene_callback_and_active_scene();
  test_launch_status_is_readable_from_any_thread_and_belongs_to_one_run();
  test_target_frame_rate_paces_the_real_clock_only();
  test_screen_reaches_the_scene_and_resets_with_the_module();
  test_keys_by_name_and_the_joystick_reach_the_axes();

  {
    char command[400];
    /* The quotes keep a path with spaces as one argument for the shell. */
    snprintf(command, sizeof command, "rm -rf '%s'", g_root);
    /* A directory that cannot be removed is reported but not counted as a failed check. */
    if (system(command) != 0) fprintf(stderr, "could not remove %s\n", g_root);
  }
  if (g_failures) fprintf(stderr, "%d checks failed\n", g_failures);
  /* The count itself is not returned, because an exit status keeps only its low 8 bits: 256
     failures would look like success. */
  return g_failures ? 1 : 0;
}
