/* The sandtray module's C interface, for the host application that embeds it.
 *
 * One module per process. The thread that calls sandtray_create is the module's thread:
 * sandtray_load_scene, sandtray_run_frame, sandtray_set_pause, sandtray_set_focus and
 * sandtray_destroy must be called on it (from another thread they are refused with
 * SANDTRAY_ERROR_THREAD and an error on the engine log). sandtray_call,
 * sandtray_set_reachability, sandtray_set_message_callback and the sandtray_feed_* functions
 * may be called from any thread.
 * While a frame runs or a scene loads, the module's callbacks may call any function except
 * sandtray_load_scene, sandtray_run_frame and sandtray_destroy, which are then refused with
 * SANDTRAY_ERROR_REENTRANT (or -1 for sandtray_run_frame).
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

/* Results of the functions that return int (sandtray_run_frame has its own, see there). */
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
     0 means the real clock. */
  double clock_step;
} sandtray_settings;

/* Fills `settings` with the defaults: every text NULL, clock_step 0 (real clock). */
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
/* `keycode`: Backspace 8, Tab 9, Return 13, Escape 27, Space 32, the digits '0'..'9' (48..57),
   the letters 'a'..'z' (97..122), up 273, down 274, right 275, left 276, left shift 304, left
   control 306, left alt 308. `down` nonzero: pressed; zero: released. */
int sandtray_feed_key(sandtray_module* module, int keycode, int down);

/* Stops the module and frees it; NULL does nothing. Returns SANDTRAY_OK, or
   SANDTRAY_ERROR_THREAD / SANDTRAY_ERROR_REENTRANT (and the module stays) when called off the
   module's thread or from inside a module callback. Once it returned SANDTRAY_OK, a new module
   may be created. */
int sandtray_destroy(sandtray_module* module);

#ifdef __cplusplus
}
#endif

#endif /* SANDTRAY_SANDTRAY_H */
