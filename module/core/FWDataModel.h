#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace sandtray {

// The host's fortune data could not be turned into scores; the message names what was wrong.
class DataModelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The four scores the world is grown from, with the player's gender word ("f" selects the
// female figure). A plain value; copyable.
struct FWDataModel {
  // Where the default constructor takes the host's fortune text from: the "fortuneData" host
  // parameter, or empty when the host never sent one. The host-parameter service installs it
  // when its library loads (that library builds on this one, so this one cannot name it).
  using FortuneSource = std::function<std::optional<std::string>()>;

  // Reads the fortune text "gender/total/love/wealth/career" from the host parameters. Throws
  // DataModelError when there is no fortune text or no source installed, when it has fewer than
  // five "/"-separated fields, or when field 1 to 4 is not a decimal int32 (an optional sign,
  // digits, surrounding spaces allowed); fields after the fifth are ignored. The source's own
  // failures (parameter text that is not JSON) reach the caller unchanged.
  //
  // JsonUtility::FromJson<FWDataModel> builds its record with this constructor, so it needs
  // fortune data too.
  FWDataModel();
  // Stores the values unchanged.
  FWDataModel(std::string gender, std::int32_t totalScore, std::int32_t loveScore, std::int32_t wealthScore,
              std::int32_t careerScore);

  // Replaces the source (null removes it). Main thread.
  static void SetFortuneSource(FortuneSource source);
  // Parses a fortune text as the default constructor does.
  static FWDataModel Parse(const std::string& fortune);

  template <class V>
  void VisitFields(V& v) {
    v("gender", gender);
    v("totalScore", totalScore);
    v("loveScore", loveScore);
    v("wealthScore", wealthScore);
    v("careerScore", careerScore);
  }

  friend bool operator==(const FWDataModel&, const FWDataModel&) = default;

  std::string gender;
  std::int32_t totalScore = 0;
  std::int32_t loveScore = 0;
  std::int32_t wealthScore = 0;
  std::int32_t careerScore = 0;
};

}  // namespace sandtray
