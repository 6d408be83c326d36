#pragma once
// glTF 2.0 documents (.gltf with embedded or external buffers, or .glb) read
// into the scene model that every importer fills.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "libzentanimtool/import/animation_scope.h"
#include "libzentanimtool/scene/document_content.h"

namespace Zent::Gltf {

// True when the bytes are a GLB file or a JSON document.
bool looksLikeGltf(std::span<const uint8_t> bytes);

// The document at `path` whose content is `bytes`. Throws GltfError saying
// what is wrong and where (without the path). `animation` chooses the clip
// (see animation_reading.h) and `scope` how much of it becomes curves.
// Warnings about what is not compiled go to standard error.
Scene::DocumentContent readGltfDocument(const std::string& path, std::span<const uint8_t> bytes,
                                        const std::string& animation = {}, const Import::AnimationScope& scope = {});
// The same for bytes the reader may take: they are freed as soon as the
// document's buffers are copied out of them, before its curves are built.
Scene::DocumentContent readGltfDocument(const std::string& path, std::vector<uint8_t>&& bytes,
                                        const std::string& animation = {}, const Import::AnimationScope& scope = {});

// The files the external buffers of the document at `path` name, as the
// reader would open them; for a GLB file only its header and JSON chunk are
// read. None when the file cannot be read or its JSON cannot be outlined
// (the reader then says why).
std::vector<std::string> bufferFilesOf(const std::string& path);

}  // namespace Zent::Gltf
