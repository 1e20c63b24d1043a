// The sandtray program: runs the module's built-in scenes from the command line.
#include <filesystem>
#include <iostream>
#include <limits>
#include <string>
#include <system_error>

#include <CLI/CLI.hpp>

#include "apps/sandtray/RunCommand.h"

namespace {

std::filesystem::path ProgramDirectory(const char* argv0) {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.parent_path();
  return std::filesystem::absolute(argv0, ec).parent_path();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "sandtray: the sand-tray world's 3D module, headless.\n"
      "Runs the module's built-in scenes through its C interface, as the host application does."};
  app.require_subcommand(1);
  app.footer(
      "Example:\n"
      "  sandtray run --scene Demo --frames 90 --trace demo-trace.jsonl --call Windmill.SetSpeed=360\n"
      "Run `sandtray run --help` for the run command's options.");

  sandtray::RunOptions options;
  CLI::App* run = app.add_subcommand(
      "run",
      "Load a built-in scene and run it for a number of frames on the real clock at 30 frames per second,\n"
      "printing what happens (objects, routines, log lines, host calls and messages) and a summary.\n"
      "Exit code: 0 clean run; 1 the scene could not run or errors were logged; 2 bad options, settings or\n"
      "input timeline.");
  run->add_option("--scene", options.scene, "Name of the built-in scene to load (<package>/Scenes/NAME.scene.json)")
      ->required()
      ->type_name("NAME");
  run->add_option("--frames", options.frames, "Number of frames to run (fewer when the application quits)")
      ->required()
      ->check(CLI::Range(0, std::numeric_limits<int>::max()))
      ->type_name("N");
  run->add_option("--trace", options.trace_path,
                  "Write a JSON-lines trace of the run to FILE (scene loads, host calls and messages, warnings and\n"
                  "errors, a summary); secret members of JSON texts are written as \"***\"")
      ->type_name("FILE");
  run->add_option("--settings", options.settings_path,
                  "Read the module settings from a JSON FILE: persistentDataPath, temporaryCachePath, packagePath,\n"
                  "platform, reachability (none|carrier|wifi), version; other keys go to the module as they are")
      ->type_name("FILE");
  run->add_option("--call", options.calls,
                  "Queue a host call OBJECT.METHOD=ARG for the first frame (repeatable; calls run in order)")
      ->type_name("OBJECT.METHOD=ARG");
  run->add_option("--input", options.input_path,
                  "Replay the input timeline FILE (JSON: timed touches, mouse moves, clicks, scrolls, keys,\n"
                  "joystick values) frame by frame from the first frame; see docs/program.md")
      ->type_name("FILE");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;
  }

  options.program_dir = ProgramDirectory(argv[0]);
  if (run->parsed()) {
    sandtray::RunCommand command(std::move(options));
    return command.Execute(std::cout, std::cerr);
  }
  return 2;
}
