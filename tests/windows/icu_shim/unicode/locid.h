// Test-build stand-in for ICU's locale: only the root locale is ever asked for.
#pragma once

namespace icu {

class Locale {
 public:
  static const Locale& getRoot() {
    static const Locale root;
    return root;
  }
};

}  // namespace icu
