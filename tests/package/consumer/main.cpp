// Prints the version of the installed headers; exits with 1 unless the
// macros and the function agree.
#include <zentanim/version.h>

#include <cstdio>
#include <cstring>
#include <string>

int main() {
  const std::string fromMacros = std::to_string(ZENTANIM_VERSION_MAJOR) + "." + std::to_string(ZENTANIM_VERSION_MINOR) +
                                 "." + std::to_string(ZENTANIM_VERSION_PATCH) + "." +
                                 std::to_string(ZENTANIM_VERSION_TWEAK);
  std::printf("zentanim %s\n", Zent::versionString());
  return fromMacros == Zent::versionString() && std::strcmp(ZENTANIM_VERSION_STRING, Zent::versionString()) == 0 ? 0
                                                                                                                 : 1;
}
