#pragma once

#include <vector>

namespace sandtray {

// Wraps a list as a record, so that a bare JSON array can be read and written as {"list":[...]}.
template <class T>
struct ArrayJsonDataModel {
  std::vector<T> list;
  template <class V>
  void VisitFields(V& v) {
    v("list", list);
  }
};

}  // namespace sandtray
