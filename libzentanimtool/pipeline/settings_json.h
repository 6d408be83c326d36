#pragma once
// A compile's settings as JSON, for reports and for the build's record of
// what each output was made with.
#include <nlohmann/json.hpp>

#include "zentanim/compile.h"

namespace Zent::Pipeline {

enum class Mode { Skeleton, Animation, Additive, SelfAdditive };

const char* modeName(Mode mode);  // "skeleton", "animation", "additive", "self_additive"
const char* platformName(Platform platform);
const char* compressionName(Compression compression);

// Every setting the mode's output depends on, under the names of the build
// manifest; the settings a mode does not read are left out. The clips of the
// documents are the sources' own (animation, baseAnimation) where given,
// else the settings' clip.
nlohmann::ordered_json settingsJson(const CompileSettings& settings, Mode mode, const std::string& animation = {},
                                    const std::string& baseAnimation = {});

}  // namespace Zent::Pipeline
