#pragma once
// Running the zentanim program and finding the fixtures of its tests.
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/test_support.h"

namespace ZentanimTest {

inline ZentTest::RunResult runZentanim(const std::vector<std::string>& args) {
  return ZentTest::runProgram(ZENT_ZENTANIM_PATH, args);
}

// tests/fixtures/zentanim/<name>; examples/<name>.
inline std::string fixture(const std::string& name) { return ZentTest::fixture("zentanim/" + name); }
inline std::string example(const std::string& name) { return std::string(ZENT_EXAMPLES_DIR) + "/" + name; }

inline nlohmann::json parseJson(const std::string& text) { return nlohmann::json::parse(text); }

// Copies files into a folder (under their own names).
inline void copyInto(const std::filesystem::path& folder, const std::vector<std::string>& files) {
  for (const std::string& file : files)
    std::filesystem::copy_file(file, folder / std::filesystem::path(file).filename(),
                               std::filesystem::copy_options::overwrite_existing);
}

}  // namespace ZentanimTest
