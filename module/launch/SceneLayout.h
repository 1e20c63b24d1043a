#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sandtray {

// Where the scene bundles live and which version texts may name them: the one definition the
// launcher reads the content server by and the packer writes its tree by.
//
// Remote: the scene directory is a base (an address or a directory of the server's tree),
// AppChannel::AppVersion and "/Scene/"; it holds each product's version file and each build of
// a scene bundle as "<bundle>_<version>". Local: the same file name in the persistent data
// directory, in the run-time form.
//
// A version text is the whole of a version file with surrounding white space removed (so a
// file ending in a line break reads as the version before it); what remains must be 1 to 64
// ASCII letters, digits, ".", "-" and "_", and not "." or "..", so that it stays one plain file
// name and one URL path segment as it is. Pure functions; any thread.
class SceneLayout {
 public:
  static constexpr std::size_t kMaxVersionLength = 64;

  // `base`, a "/" when it does not end in one (nothing for an empty base), `app_version` and
  // "/Scene/".
  static std::string Directory(std::string_view base, std::string_view app_version);
  // "<bundle>_<version>".
  static std::string BundleFile(std::string_view bundle, std::string_view version);

  // The version `text` holds (see above); nullopt with `why` set to a message that shows the
  // text escaped (never its raw bytes) and says which rule it breaks.
  static std::optional<std::string> ReadVersion(std::string_view text, std::string& why);
  // `text` in double quotes with every byte outside printable ASCII (and the quote and the
  // backslash) escaped as \n, \r, \t, \", \\ or \xHH; at most `limit` bytes of it are shown,
  // then "..." and the full size.
  static std::string Escaped(std::string_view text, std::size_t limit = 80);
};

}  // namespace sandtray
