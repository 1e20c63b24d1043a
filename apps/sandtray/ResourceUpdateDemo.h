#pragma once

#include <functional>
#include <string>

#include "platform/scene/Behaviour.h"

namespace sandtray {

class DownloadSourceModel;

// Brings the resource bundles up to date after a demo launch reached its main scene, as the
// scripts will: has the bundle manager read the shipped files, the update manager build its
// views, sets the remote directory `remoteDirectory`, runs InitDepFile, then fills and queues two
// batches (the toolbar prefab with its dependencies at High, the welcome text at Normal) and reports each batch's progress until
// both completed. Every step, each file to fetch and each file found current goes to `report`.
// `finished` is set when both batches completed or the update check failed (`failed` then).
class ResourceUpdateDemo final : public Behaviour {
  SANDTRAY_TYPE(ResourceUpdateDemo, Behaviour)

 public:
  void Start() override;

  std::string remoteDirectory;
  std::function<void(const std::string&)> report;
  bool finished = false;
  bool failed = false;

 private:
  void Say(const std::string& line) const;
  void OnChecked();
  DownloadSourceModel* Batch(const char* label, int priority, const std::string& shortName);

  int m_pending = 0;
};

}  // namespace sandtray
