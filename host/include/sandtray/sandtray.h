/* The sandtray module's C interface, for the host application that embeds it.
 *
 * One module per process. The thread that calls sandtray_create is the module's thread:
 * sandtray_load_scene, sandtray_run_frame, sandtray_set_pause, sandtray_set_focus,
 * sandtray_set_target_frame_rate and sandtray_destroy must be called on it (from another thread
 * they are refused with SANDTRAY_ERROR_THREAD and an error on the engine log). Every other
 * function may be called from any thread.
 * Every callback (messages, log lines, scene activations) runs on the module's thread, inside
 * the module call on that thread that made it happen (mostly sandtray_run_frame and
 * sandtray_load_scene; also sandtray_create, sandtray_set_pause, sandtray_set_focus,
 * sandtray_destroy, and a refused call's log line). No lock of the module is held while a
 * callback runs, so a callback may wait for other host threads that call into the module.
 * A callback may call any function except sandtray_load_scene, sandtray_run_frame and
 * sandtray_destroy, which are then refused with SANDTRAY_ERROR_REENTRANT (or -1 for
 * sandtray_run_frame).
 *
 * Clocks. Game time (what the scene reads as time and delta time, waits for seconds, tweens,
 * the target frame rate) follows the module's clock: the real clock, or with
 * sandtray_settings.clock_step a simulated clock that advances by that step at every frame.
 * Network work (connection and transfer time limits, the low-speed abort) and work on worker
 * threads (bundle conversion and loading) always run on the real clock, whatever clock_step
 * says: a download takes the real time it takes, and its progress and completion are seen at
 * the frames that follow. So under a simulated clock a host keeps calling sandtray_run_frame
 * until what it waits for has happened (bounded by real time, not by a frame count), and a
 * download completes as it would on the real clock, in fewer or more frames.
 *
 * Pacing. sandtray_run_frame runs one frame and returns at once, unless a target frame rate is
 * set (sandtray_set_target_frame_rate) and the module runs on the real clock: then it sleeps
 * out the rest of the frame's share of real time, so a host that simply loops
 *
 *     sandtray_set_target_frame_rate(module, 30);
 *     while (sandtray_run_frame(module) == 1) { handle the host's own events; }
 *
 * runs 30 frames a second. A host that paces by itself (a display link, a vsync callback)
 * leaves the target unset and calls sandtray_run_frame once per tick. Under a simulated clock
 * the target is not slept for: frames run back to back.
 *
 * No function lets an exception or a crash-on-NULL through: a NULL module or a missing
 * argument is SANDTRAY_ERROR_ARGUMENT, and a failure inside the engine is reported as an error
 * code with its reason on the engine log.
 */
#ifndef SANDTRAY_SANDTRAY_H
#define SANDTRAY_SANDTRAY_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sandtray_module sandtray_module;

/* Results of the functions that return int (sandtray_run_frame and the state queries have their
   own, see there). */
#define SANDTRAY_OK 0
#define SANDTRAY_ERROR_ARGUMENT 1 /* NULL module, missing or empty name, value out of range */
#define SANDTRAY_ERROR_THREAD 2   /* called off the module's thread */
#define SANDTRAY_ERROR_FAILED 3   /* the engine could not do it; the reason is on the log */
#define SANDTRAY_ERROR_REENTRANT 4 /* load, frame or destroy called from inside a module callback */

/* Values for sandtray_set_reachability. */
#define SANDTRAY_REACHABILITY_NONE 0
#define SANDTRAY_REACHABILITY_CARRIER 1
#define SANDTRAY_REACHABILITY_WIFI 2

typedef struct sandtray_settings {
  /* Directory for data kept between runs (saved preferences). Required; made if missing. */
  const char* persistent_data_path;
  /* Directory for data the module may lose at any time. Required; made if missing. */
  const char* temporary_cache_path;
  /* The read-only application package (built-in scenes and resources). Required; must exist. */
  const char* package_path;
  /* The whole settings document, a JSON object, for subsystems that read their own keys.
     NULL: "{}". Copied at create. */
  const char* settings_json;
  /* "Android" (NULL means this), "IPhonePlayer", "LinuxPlayer", "WindowsPlayer", "OSXPlayer". */
  const char* platform;
  /* The application version reported to the scene. NULL: the module's own version. */
  const char* version;
  /* Seconds a simulated clock advances per frame, so that frames run without waiting;
     0 means the real clock. See "Clocks" above. */
  double clock_step;
  /* The log callback to install before the engine starts, so that the lines of the start
     itself reach it too (see sandtray_set_log_callback). NULL: none. */
  void (*log_callback)(void* user, int level, const char* text);
  void* log_user;
} sandtray_settings;

/* Fills `settings` with the defaults: every text and the log callback NULL, clock_step 0 (the
   real clock). */
void sandtray_settings_default(sandtray_settings* settings);

/* Starts the module. On failure returns NULL and writes the reason, NUL-terminated and cut to
   fit, into `error` (when error is not NULL and error_size > 0): missing or NULL settings, a
   path not set, a package directory that does not exist, settings_json that is not a JSON
   object, an unknown platform, a bad clock step, or a module already running in this process.
   On success `error` receives the empty text. */
sandtray_module* sandtray_create(const sandtray_settings* settings, char* error, size_t error_size);

/* The module hands every message a scene object sends to the host to `callback`, on the
   module's thread, during sandtray_run_frame or sandtray_load_scene. `text` is valid only
   during the call. A NULL callback removes it. Returns SANDTRAY_OK or SANDTRAY_ERROR_ARGUMENT. */
typedef void (*sandtray_message_fn)(void* user, const char* text);
int sandtray_set_message_callback(sandtray_module* module, sandtray_message_fn callback, void* user);

/* Levels of the engine log, as the log callback receives them. */
#define SANDTRAY_LOG_ERROR 0
#define SANDTRAY_LOG_ASSERT 1 /* a failed assertion */
#define SANDTRAY_LOG_WARNING 2
#define SANDTRAY_LOG_INFO 3
#define SANDTRAY_LOG_EXCEPTION 4 /* an exception escaped a scene component; the frame went on */

/* The module hands every line of the engine log to `callback` with its level (one of
   SANDTRAY_LOG_*) and text. The callback runs on the module's thread: a line written there
   reaches it at once (inside the call that wrote it); a line written on another thread (a
   worker, or a host thread whose call was refused) reaches it at the start of the next frame, or
   during sandtray_destroy, in the order written. While a log callback is set the module writes
   nothing to stderr; without one it writes every line there ("[Level] text"). `text` is valid
   only during the call. A NULL callback removes it. The callback is removed by sandtray_destroy
   after the lines of the stop have reached it. Returns SANDTRAY_OK or SANDTRAY_ERROR_ARGUMENT. */
typedef void (*sandtray_log_fn)(void* user, int level, const char* text);
int sandtray_set_log_callback(sandtray_module* module, sandtray_log_fn callback, void* user);

/* The module calls `callback` with the scene's name each time a scene becomes active (a load by
   sandtray_load_scene, or one the scene started, at the end of a frame), on the module's thread.
   `name` is valid only during the call. A NULL callback removes it. Returns SANDTRAY_OK or
   SANDTRAY_ERROR_ARGUMENT. */
typedef void (*sandtray_scene_fn)(void* user, const char* name);
int sandtray_set_scene_callback(sandtray_module* module, sandtray_scene_fn callback, void* user);

/* State queries, from any thread. Each copies a text into `buffer` (NUL-terminated, cut to fit
   when buffer_size is too small; nothing is written when buffer_size is 0) and returns the
   length of the whole text without the NUL, so that a host can ask again with a larger buffer;
   -1 for a NULL module, or a NULL buffer with a nonzero size. */

/* The active scene's name ("Untitled" before any scene was loaded). */
int sandtray_get_active_scene(sandtray_module* module, char* buffer, size_t buffer_size);

/* Where a product's launch stands: the stage's name into `buffer`, and the stage's progress
   (0 to 1) into `*progress` when progress is not NULL. The stages, in launch order: "idle" (the
   launcher waits for the host's parameters), "waiting_for_network", "fetching_version",
   "downloading" (progress: the share of the bundle received), "converting", "opening_bundle",
   "loading_scene" (progress: the main scene's load), "done" (the main scene is active,
   progress 1, from the frame after the scene became active); "failed" when the launch stopped
   (the reason is on the log). The empty text before the launcher started. A host that reads
   the status once a frame sees where the launch stood at the end of that frame: a stage that
   begins and ends within one frame (waiting_for_network, when the network is there) is not
   seen. */
int sandtray_get_launch_status(sandtray_module* module, char* buffer, size_t buffer_size, double* progress);

/* The application version the scene sees (sandtray_settings.version, or the engine's default). */
int sandtray_get_app_version(sandtray_module* module, char* buffer, size_t buffer_size);

/* The library's version text, e.g. "0.1.0"; a static text, callable before any module exists. */
const char* sandtray_version(void);

/* Frame pacing (see "Pacing" above): frames per second that sandtray_run_frame keeps to on the
   real clock; 0 or less: no pacing (the default). Module's thread. Returns SANDTRAY_OK, or
   SANDTRAY_ERROR_ARGUMENT for a rate above 1000. */
int sandtray_set_target_frame_rate(sandtray_module* module, int frames_per_second);

/* Screen orientations for sandtray_set_screen. */
#define SANDTRAY_ORIENTATION_PORTRAIT 1
#define SANDTRAY_ORIENTATION_PORTRAIT_UPSIDE_DOWN 2
#define SANDTRAY_ORIENTATION_LANDSCAPE_LEFT 3
#define SANDTRAY_ORIENTATION_LANDSCAPE_RIGHT 4

/* The screen as the scene should see it: `width` x `height` pixels (as shown, already turned
   for a landscape orientation), `dpi` dots per inch and one of SANDTRAY_ORIENTATION_*. The
   module starts with 1080 x 1920 at 160 dpi, portrait. On the module's thread outside a frame
   it takes effect at once; from a callback or another thread at the start of the next frame
   (the last one set wins). Returns SANDTRAY_OK, or SANDTRAY_ERROR_ARGUMENT (with an error on the
   log naming the value, and nothing changed) for a size that is not positive, a density that is
   not positive and finite, or an unknown orientation. */
int sandtray_set_screen(sandtray_module* module, int width, int height, double dpi, int orientation);

/* Queues a call of `method` on the scene object `object` (a name, or a path "Parent/Child")
   with `argument` (NULL: the empty text); it is delivered at the start of the next frame.
   Returns SANDTRAY_OK when queued, SANDTRAY_ERROR_ARGUMENT for a NULL module or a NULL or
   empty object or method. An object or method the scene does not have is reported on the log
   when the call is delivered. */
int sandtray_call(sandtray_module* module, const char* object, const char* method, const char* argument);

/* One of SANDTRAY_REACHABILITY_*. Returns SANDTRAY_OK or SANDTRAY_ERROR_ARGUMENT. */
int sandtray_set_reachability(sandtray_module* module, int reachability);

/* Every active scene component hears the change at once (nonzero: paused / focused). */
int sandtray_set_pause(sandtray_module* module, int paused);
int sandtray_set_focus(sandtray_module* module, int focused);

/* Replaces the active scene with the built-in scene `name`. SANDTRAY_OK when it is active;
   SANDTRAY_ERROR_FAILED (reason on the log) when it cannot be found or read, and then nothing
   changed. */
int sandtray_load_scene(sandtray_module* module, const char* name);

/* Runs one frame. Returns 1 while the module runs, 0 once the application has asked to quit
   (the frame in which it asked still runs; later calls run nothing), -1 for a NULL module, a
   call off the module's thread or from inside a module callback, or a failure inside the
   engine. */
int sandtray_run_frame(sandtray_module* module);

/* Input. Each feed is queued and takes effect at the start of the next frame, in the order the
   feeds were made; a press and its release (or a touch's began and its end) fed within one
   frame show in two frames, so none is lost. Positions are screen pixels with the origin at
   the bottom left, as the scene reads them (a host whose origin is the top left passes
   height - y). Each function returns SANDTRAY_OK when queued, SANDTRAY_ERROR_ARGUMENT (with an
   error on the log naming the value) for a NULL module or a value out of range, a
   coordinate that is not finite or beyond a float's range included, and SANDTRAY_ERROR_FAILED
   (reason on the log) when the module cannot take input. */

/* Touch phases for sandtray_feed_touch. */
#define SANDTRAY_TOUCH_BEGAN 0
#define SANDTRAY_TOUCH_MOVED 1
#define SANDTRAY_TOUCH_STATIONARY 2
#define SANDTRAY_TOUCH_ENDED 3
#define SANDTRAY_TOUCH_CANCELED 4

/* Mouse buttons for sandtray_feed_mouse_button. */
#define SANDTRAY_MOUSE_LEFT 0
#define SANDTRAY_MOUSE_RIGHT 1
#define SANDTRAY_MOUSE_MIDDLE 2

/* A finger (an id 0 or more that stays the same while the finger is down) began touching,
   moved, stayed, lifted or was canceled at (x, y). A finger moved that is not down begins a
   touch; a began for a finger that is down is a move; an end for a finger that is not down is
   ignored (each is a warning on the log). */
int sandtray_feed_touch(sandtray_module* module, int finger, int phase, double x, double y);
int sandtray_feed_mouse_move(sandtray_module* module, double x, double y);
/* `down` nonzero: pressed; zero: released. */
int sandtray_feed_mouse_button(sandtray_module* module, int button, int down);
/* Wheel movement; dy > 0 scrolls up. Deltas fed within one frame add up. */
int sandtray_feed_scroll(sandtray_module* module, double dx, double dy);
/* Key codes for sandtray_feed_key: the letters are SANDTRAY_KEY_A + 0..25 ('a'..'z'), the digits
   SANDTRAY_KEY_0 + 0..9 ('0'..'9'). */
#define SANDTRAY_KEY_BACKSPACE 8
#define SANDTRAY_KEY_TAB 9
#define SANDTRAY_KEY_RETURN 13
#define SANDTRAY_KEY_ESCAPE 27
#define SANDTRAY_KEY_SPACE 32
#define SANDTRAY_KEY_0 48
#define SANDTRAY_KEY_1 49
#define SANDTRAY_KEY_2 50
#define SANDTRAY_KEY_3 51
#define SANDTRAY_KEY_4 52
#define SANDTRAY_KEY_5 53
#define SANDTRAY_KEY_6 54
#define SANDTRAY_KEY_7 55
#define SANDTRAY_KEY_8 56
#define SANDTRAY_KEY_9 57
#define SANDTRAY_KEY_A 97
#define SANDTRAY_KEY_B 98
#define SANDTRAY_KEY_C 99
#define SANDTRAY_KEY_D 100
#define SANDTRAY_KEY_E 101
#define SANDTRAY_KEY_F 102
#define SANDTRAY_KEY_G 103
#define SANDTRAY_KEY_H 104
#define SANDTRAY_KEY_I 105
#define SANDTRAY_KEY_J 106
#define SANDTRAY_KEY_K 107
#define SANDTRAY_KEY_L 108
#define SANDTRAY_KEY_M 109
#define SANDTRAY_KEY_N 110
#define SANDTRAY_KEY_O 111
#define SANDTRAY_KEY_P 112
#define SANDTRAY_KEY_Q 113
#define SANDTRAY_KEY_R 114
#define SANDTRAY_KEY_S 115
#define SANDTRAY_KEY_T 116
#define SANDTRAY_KEY_U 117
#define SANDTRAY_KEY_V 118
#define SANDTRAY_KEY_W 119
#define SANDTRAY_KEY_X 120
#define SANDTRAY_KEY_Y 121
#define SANDTRAY_KEY_Z 122
#define SANDTRAY_KEY_UP 273
#define SANDTRAY_KEY_DOWN 274
#define SANDTRAY_KEY_RIGHT 275
#define SANDTRAY_KEY_LEFT 276
#define SANDTRAY_KEY_LEFT_SHIFT 304
#define SANDTRAY_KEY_LEFT_CONTROL 306
#define SANDTRAY_KEY_LEFT_ALT 308

/* `keycode`: one of SANDTRAY_KEY_*. `down` nonzero: pressed; zero: released. The scene's axes
   read A/D and left/right as "Horizontal", W/S and up/down as "Vertical". */
int sandtray_feed_key(sandtray_module* module, int keycode, int down);
/* The joystick (an on-screen stick, a game pad's stick): x and y from -1 to 1 each, added to the
   axes "Horizontal" and "Vertical" (unsmoothed) and held until the next joystick feed; feed
   (0, 0) when it is let go. The last value fed within one frame wins. */
int sandtray_feed_joystick(sandtray_module* module, double x, double y);

/* Stops the module and frees it; NULL does nothing. The log callback hears the lines of the stop
   and of other threads still pending; then every callback is removed. Returns SANDTRAY_OK, or
   SANDTRAY_ERROR_THREAD / SANDTRAY_ERROR_REENTRANT (and the module stays) when called off the
   module's thread or from inside a module callback. Once it returned SANDTRAY_OK, a new module
   may be created. */
int sandtray_destroy(sandtray_module* module);

#ifdef __cplusplus
}
#endif

#endif /* SANDTRAY_SANDTRAY_H */
