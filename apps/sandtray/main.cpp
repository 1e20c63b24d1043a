// The sandtray program: runs the module's built-in scenes from the command line, and packs and
// serves the demo content.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include <CLI/CLI.hpp>

#include "apps/sandtray/InspectCommand.h"
#include "apps/sandtray/PackCommand.h"
#include "apps/sandtray/RunCommand.h"
#include "apps/sandtray/ServeCommand.h"
#include "module/launch/AppChannel.h"

namespace {

// Resolves the /proc/self/exe link, so the answer depends neither on the current directory nor on
// how the program was named on the command line: a binary at /opt/x/build/sandtray gives
// /opt/x/build. argv0 is consulted only when that link cannot be read.
std::filesystem::path ProgramDirectory(const char* argv0) {
  std::error_code ec;
  // The error_code overload reports a failure, such as /proc not being mounted, through ec instead
  // of throwing, which is what lets the fallback below run.
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.parent_path();
  // A relative argv0 is completed from the current directory, so this has to run before anything
  // changes that directory. If it fails too, the path is empty and so is its parent.
  return std::filesystem::absolute(argv0, ec).parent_path();
}

}  // namespace

// Declares the whole command line first, with each option bound to a member of one of four local
// option structs, then parses once and hands the struct of the chosen subcommand to its command
// object. The exit code is 2 for usage errors found here; otherwise it is whatever Execute
// returns.
int main(int argc, char** argv) {
  CLI::App app{
      "sandtray: the sand-tray world's 3D module, headless.\n"
      "Runs the module's built-in scenes through its C interface, as the host application does, and packs and\n"
      "serves the demo content (the application package and the content server's tree).",
      "sandtray"};
  // At most one subcommand per invocation. The minimum is 0 so that a bare `sandtray` gets through
  // the parser and meets the message after it, which names the four subcommands.
  app.require_subcommand(0, 1);
  // The leading std::string makes the + chain a concatenation rather than arithmetic on character
  // pointers. Giving the flag ends parsing with CallForVersion, caught below.
  app.set_version_flag("--version", std::string("sandtray ") + SANDTRAY_PROGRAM_VERSION + " (app version " +
                                        sandtray::AppChannel::AppVersion + ")");
  app.footer(
      "Examples, from the top of a checkout built into build/:\n"
      "  sandtray run --scene Demo --frames 90 --trace out/demo-trace.jsonl --call Windmill.SetSpeed=360\n"
      "  sandtray pack && sandtray run --product Sablo --serve build/content-out/server --trace out/launch.jsonl\n"
      "  sandtray pack && sandtray serve --root build/content-out/server --port 8642\n"
      "Data (preferences, downloaded bundles, the run's log file) goes to $XDG_DATA_HOME/sandtray, or\n"
      "~/.local/share/sandtray, unless a --settings file says otherwise.\n"
      "Run `sandtray COMMAND --help` for a command's options.");

  // The add_option and add_flag calls keep references to these members and write to them only
  // during app.parse, so the struct must outlive the parse and must not be moved from before it.
  // An option that is not given leaves its member at its initial value.
  sandtray::RunOptions options;
  CLI::App* run = app.add_subcommand(
      "run",
      "Load a built-in scene and run it for a number of frames on the real clock at 30 frames per second,\n"
      "printing its steps, the host's messages, warnings and errors (--verbose: every log line and host call too)\n"
      "and a summary; the log file (--log) always has everything.\n"
      "Or, with --product, play the host launching a product: start in the launcher scene, hand it the\n"
      "parameter text (ParametersTransmit) and run until the product's main scene is active, printing every\n"
      "message the host receives and the launch's steps (version, download progress, conversion, load).\n"
      "Exit code: 0 clean run (a launch: its main scene became active); 1 the scene could not run, errors were\n"
      "logged or the launch did not reach its main scene; 2 bad options, settings, parameters or input timeline.");
  // type_name changes only the placeholder shown in the help. Neither --scene nor --product is
  // marked required, so a run with neither still parses and it is RunCommand that receives the
  // combination.
  run->add_option("--scene", options.scene, "Name of the built-in scene to load (<package>/Scenes/NAME.scene.json)")
      ->type_name("NAME");
  run->add_option("--product", options.product,
                  "Launch a product: Tavimor, Sablo or SabloLive (instead of --scene)")
      ->type_name("NAME");
  // The path is taken as text, with no existence check by the parser; the same holds for the other
  // FILE and DIR options.
  run->add_option("--params", options.params_path,
                  "With --product: the host's parameter text (a JSON object whose \"route\" is the product);\n"
                  "default: a demo text for the product. Its secrets are never shown")
      ->type_name("FILE");
  run->add_option("--serve", options.serve_dir,
                  "Serve the content tree DIR (such as build/content-out/server) in the program on a free loopback\n"
                  "port and point the settings' content bases at it (ADDRESS/master/ and ADDRESS/test/)")
      ->type_name("DIR");
  // The directory in the help text comes from PackCommand, so a change of the constant there shows
  // up here by itself. generic_string writes it with forward slashes.
  run->add_flag("--update", options.update,
                "With --product: once the main scene is active, bring the resource bundles up to date from the\n"
                "content base's " + sandtray::PackCommand::ResourceDirectory().generic_string() +
                    "/ (version, dependency file, two batches of bundles), showing each file");
  // Whether a frame count is needed depends on --scene or --product, which is why the option is
  // not marked required. The range takes 0 and stops at the largest int; `--frames -1` is a parse
  // error and ends with exit code 2.
  run->add_option("--frames", options.frames,
                  "Number of frames to run (fewer when the application quits); required with --scene, with\n"
                  "--product the bound of the launch (default " +
                      std::to_string(sandtray::RunCommand::kDefaultLaunchFrames) + ")")
      ->check(CLI::Range(0, std::numeric_limits<int>::max()))
      ->type_name("N");
  run->add_option("--trace", options.trace_path,
                  "Write a JSON-lines trace of the run to FILE (scene loads, host calls and messages, warnings and\n"
                  "errors, a launch's steps, the content server's requests, a summary); secret members of JSON texts\n"
                  "are written as \"***\"")
      ->type_name("FILE");
  run->add_option("--settings", options.settings_path,
                  "Read the module settings from a JSON FILE: persistentDataPath, temporaryCachePath, packagePath,\n"
                  "platform, reachability (none|carrier|wifi), version; other keys go to the module as they are")
      ->type_name("FILE");
  // Each value is stored whole; splitting it at the dot and the equals sign is not done by the
  // parser, so a malformed call does not fail here.
  run->add_option("--call", options.calls,
                  "Queue a host call OBJECT.METHOD=ARG for the first frame (repeatable; calls run in order)")
      ->type_name("OBJECT.METHOD=ARG");
  run->add_option("--input", options.input_path,
                  "Replay the input timeline FILE (JSON: timed touches, mouse moves, clicks, scrolls, keys,\n"
                  "joystick values) frame by frame from the first frame; see docs/program.md")
      ->type_name("FILE");
  run->add_flag("-v,--verbose", options.verbose,
                "Also show every engine log line, each host call with its argument and the objects of each scene\n"
                "loaded (the first " +
                    std::to_string(sandtray::RunCommand::kListedObjects) +
                    "); the log file always holds all of it");
  run->add_option("--snapshot", options.snapshot_path,
                  "Draw what the main camera and the user interface show off screen (OpenGL through EGL, no\n"
                  "display needed) and write it as a PNG FILE after the last frame")
      ->type_name("FILE");
  run->add_option("--snapshot-every", options.snapshot_every,
                  "With --snapshot: also write FILE-NNNNNN.png (the frame number) after every Nth frame")
      ->type_name("N");
  run->add_option("--log", options.log_path,
                  "Write the run's log file to FILE (default: sandtray-run.log in the temporary cache directory)")
      ->type_name("FILE");

  // Every subcommand fills its own struct, so -v can exist on both run and pack without the two
  // sharing a value.
  sandtray::PackOptions pack_options;
  CLI::App* pack = app.add_subcommand(
      "pack",
      "Build the application package and the content server tree from a content directory:\n"
      "  OUT/package/  the built-in scenes and resources (a copy of CONTENT/package)\n"
      "  OUT/server/   the content server's root: for each base of CONTENT/server/products.json (master, test),\n"
      "                the scene directory BASE/" +
          sandtray::PackCommand::SceneDirectory().generic_string() +
          "/ with each product's version file and scene bundles\n"
          "                (download form, named BUNDLE_VERSION)\n"
          "With CONTENT/resources/resources.json, the resource bundles too: the shipped version in\n"
          "OUT/package/AssetBundles/, the newer version in BASE/" +
          sandtray::PackCommand::ResourceDirectory().generic_string() +
          "/ (bundles, dep.all, version.all); Lua scripts are checked to compile and enciphered\n"
          "Prints each server file written with its size (--verbose: the package's too) and the copy's progress.\n"
          "Both trees are replaced whole, only once every file is written.\n"
          "Exit code: 0 packed; 1 missing or malformed content, or output that cannot be written (nothing changed);\n"
          "2 bad options, or an output directory that overlaps the content directory.");
  pack->add_option("--content", pack_options.content_dir,
                   "The content directory (default: content/ of the checkout the program was built from)")
      ->type_name("DIR");
  pack->add_option("--out", pack_options.out_dir,
                   "Where to write package/ and server/ (default: content-out/ in the build directory, such as\n"
                   "build/content-out); nothing else in it is touched")
      ->type_name("DIR");
  pack->add_flag("-v,--verbose", pack_options.verbose, "List every file of the package as it is written");
  pack->add_flag("--binary-dep", pack_options.binary_dep,
                 "Write the package's AssetBundles/dep.all in the binary form (the server's stays text)");
  pack->add_option("--settings", pack_options.settings_file,
                   "Settings file whose ciphers.scriptKey enciphers the Lua scripts of the resource bundles\n"
                   "(default: CONTENT/settings/demo.json)")
      ->type_name("FILE");

  sandtray::InspectOptions inspect_options;
  CLI::App* inspect = app.add_subcommand(
      "inspect",
      "Show what a dependency file (dep.all, cache.all; text \"ABDT\" or binary \"ABDB\" form) or a bundle file holds:\n"
      "  a dependency file: one row per record (full name, short name, kind, hash, main asset, dependencies)\n"
      "  a bundle: its form and one row per asset (name, format, size)\n"
      "--to-binary and --to-text convert a dependency file to the other form (or the same one).\n"
      "Exit code: 0 done; 1 a file that cannot be read or written, is damaged or is neither kind; 2 bad options.");
  // A name without dashes makes this a positional argument. Leaving it out is a parse error, so
  // Execute is not reached without a file.
  inspect->add_option("FILE", inspect_options.file, "The dependency file or bundle to read")->required();
  inspect->add_flag("--json", inspect_options.json, "Print one JSON object instead of a table");
  // The option pointer is kept because the --to-text declaration below refers to it; type_name
  // returns the same option, so the chain still yields it.
  auto* to_binary = inspect->add_option("--to-binary", inspect_options.to_binary,
                                        "Write the dependency file's records to OUT in the binary form")
                        ->type_name("OUT");
  // excludes works in both directions: giving --to-binary and --to-text together is a parse error
  // whichever comes first, and one invocation writes at most one converted file.
  inspect->add_option("--to-text", inspect_options.to_text, "Write the dependency file's records to OUT in the text form")
      ->type_name("OUT")
      ->excludes(to_binary);

  sandtray::ServeOptions serve_options;
  CLI::App* serve = app.add_subcommand(
      "serve",
      "Serve a content tree (such as the server tree `sandtray pack` writes) over HTTP until SIGINT or SIGTERM.\n"
      "Answers GET and HEAD with the file's length and type (.txt text/plain, .json application/json, else\n"
      "application/octet-stream) and single byte ranges; 404 for a missing file, 403 for a path that leaves the\n"
      "root. Prints \"serving ROOT at http://HOST:PORT/\" once listening, then one line per request:\n"
      "METHOD PATH STATUS BYTES.\n"
      "Exit code: 0 stopped by a signal; 1 the address could not be bound; 2 bad options or root.");
  // The parser insists only that --root is given; it does not look at the directory itself.
  serve->add_option("--root", serve_options.root, "The directory to serve")->required()->type_name("DIR");
  // 0 is inside the range because it asks for a free port, and 65535 is the highest TCP port. A
  // value such as 65536 is refused during parsing, before any socket is opened.
  serve->add_option("--port", serve_options.port, "The port to listen on; 0 (the default) picks a free port")
      ->check(CLI::Range(0, 65535))
      ->type_name("N");
  serve->add_option("--host", serve_options.host, "The address to listen on (default 127.0.0.1: loopback only)")
      ->type_name("ADDRESS");

  // The help and version requests are exceptions derived from ParseError, so their handlers must
  // stand before the ParseError one; after it, `sandtray --help` would end with 2 instead of 0.
  try {
    // Fills the option structs. Nothing above this line may read them for values from the command
    // line.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // exit is called here for the message it prints. The code it returns varies with the kind of
    // error, so it is dropped for the single documented code 2.
    app.exit(e);
    return 2;
  }

  // Called without arguments, get_subcommands lists only those found on the command line, so an
  // empty list means that none was given.
  if (app.get_subcommands().empty()) {
    std::cerr << "sandtray: a subcommand is required: run, pack, inspect or serve (see sandtray --help)\n";
    return 2;
  }
  // A terminal gets progress bars drawn in place; a pipe or a file gets periodic lines.
  const char* term = std::getenv("TERM");
  // The null test must come before the string_view is built, since a string_view cannot be made
  // from a null pointer. `sandtray pack | cat` gives false, a terminal with TERM=dumb gives false,
  // and a terminal with TERM unset gives true.
  const bool live = ::isatty(STDOUT_FILENO) == 1 && !(term != nullptr && std::string_view(term) == "dumb");
  // No option sets the progress style; it is worked out here for run and pack, the two commands
  // that take it.
  options.live_progress = live;
  pack_options.live_progress = live;
  options.program_dir = ProgramDirectory(argv[0]);
  // With at most one subcommand accepted, at most one of these four tests is true and their order
  // does not matter. Each branch moves its options into the command and returns at once, so a
  // moved-from struct is not read again.
  if (run->parsed()) {
    sandtray::RunCommand command(std::move(options));
    return command.Execute(std::cout, std::cerr);
  }
  if (pack->parsed()) {
    sandtray::PackCommand command(std::move(pack_options));
    return command.Execute(std::cout, std::cerr);
  }
  if (inspect->parsed()) {
    sandtray::InspectCommand command(std::move(inspect_options));
    return command.Execute(std::cout, std::cerr);
  }
  if (serve->parsed()) {
    sandtray::ServeCommand command(std::move(serve_options));
    return command.Execute(std::cout, std::cerr);
  }
  // Not reached while every declared subcommand has a branch above. A new subcommand added without
  // one would end here with the usage code.
  return 2;
}
