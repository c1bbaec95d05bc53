// The error a call throws.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "materials/page.h"

namespace materials_test {

// The kind of materials::Error `fn` throws, its message in `message` and the closest names
// in `closest`; a test failure when it throws none.
template <class Fn>
materials::Error::Kind kind_thrown(Fn fn, std::string& message,
                                   std::vector<std::string>* closest = nullptr) {
  try {
    fn();
  } catch (const materials::Error& e) {
    message = e.what();
    if (closest != nullptr) *closest = e.closest();
    return e.kind();
  }
  ADD_FAILURE() << "no error";
  return materials::Error::Kind::Database;
}

}  // namespace materials_test
