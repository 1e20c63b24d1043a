#pragma once

#include <vector>

namespace sandtray {

// Wraps a list as a record, so that a bare JSON array can be read and written as {"list":[...]}.
// The member is named "list" and JsonUtility writes without spaces, so the written text always
// starts with the 8 characters {"list": that the bare-array helpers cut off; keep both.
template <class T>
struct ArrayJsonDataModel {
  std::vector<T> list;
  template <class V>
  void VisitFields(V& v) {
    v("list", list);
  }
};

}  // namespace sandtray
