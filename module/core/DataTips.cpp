/*
 * Registers the fields under the string names by which scripts and documents reach them; there is
 * no behaviour.
 */
#include "module/core/DataTips.h"

namespace sandtray {

SANDTRAY_REGISTER(DataTips) {
  t.Field("times", &DataTips::times);
  t.Field("pos", &DataTips::pos);
  t.Field("rot", &DataTips::rot);
  t.Field("scl", &DataTips::scl);
  t.Field("prefabID", &DataTips::prefabID);
  t.Field("IsOverlap", &DataTips::IsOverlap);
  t.Field("isRise", &DataTips::isRise);
}

}  // namespace sandtray
