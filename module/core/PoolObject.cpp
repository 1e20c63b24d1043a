/*
 * Registers both marks as fields, so copying an object carries them.
 */
#include "module/core/PoolObject.h"

namespace sandtray {

SANDTRAY_REGISTER(PoolObject) {
  t.Field("poolName", &PoolObject::poolName);
  t.Field("isPooled", &PoolObject::isPooled);
}

}  // namespace sandtray
