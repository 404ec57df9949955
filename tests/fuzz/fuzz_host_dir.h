#pragma once
// A private host directory for the fuzz targets that go through the real disk layer.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace twk::fuzz {

// A private host directory for the whole fuzzing run, made at the first call and removed with
// what it holds when the run ends.
inline const std::string& FuzzHostDirectory() {
  static const std::string dir = [] {
    static char name[] = "/tmp/twk-fuzz-XXXXXX";
    if (!mkdtemp(name)) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(name, ignored);
    });
    return std::string(name);
  }();
  return dir;
}

}  // namespace twk::fuzz
