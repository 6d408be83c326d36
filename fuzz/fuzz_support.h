#pragma once
// Shared set-up of the fuzz targets: silence the message routines, give each
// target private temporary files for the parts of the system that read by
// path, and build a bind skeleton's user channels from a document.
#include <cstddef>
#include <cstdint>
#include <string>

#include "libzentanimtool/core/skeleton.h"
#include "libzentanimtool/scene/document.h"

namespace ZentFuzz {

void beginInput();
// A path private to this process ending in suffix; the file is removed when
// the process exits.
std::string temporaryPath(const std::string& suffix);
// Writes the input to temporaryPath(suffix) and returns that path.
std::string writeTemporaryFile(const uint8_t* data, size_t size, const std::string& suffix);

// One user channel per morph target of the document that names a geometry.
void addMorphChannels(const Zent::Scene::Document& document, Zent::Tools::Skeleton& skeleton);

}  // namespace ZentFuzz
