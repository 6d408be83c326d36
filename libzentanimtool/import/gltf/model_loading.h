#pragma once
// The raw glTF 2.0 model of a document, read through tinygltf with image
// decoding compiled out. Buffers come from the GLB binary chunk, from data:
// URIs (base64), or from files named by a relative path in the document's own
// folder or below it; nothing else is opened and nothing goes to the network.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <tiny_gltf.h>

namespace Zent::Gltf {

// True for a GLB file (magic "glTF") or a JSON document (first character
// other than white space is '{').
bool isGltfContent(const uint8_t* data, size_t size);

// Throws GltfError naming what is wrong where. `path` locates external
// buffers; the paths of those read go to filesRead.
tinygltf::Model loadModel(const std::string& path, std::span<const uint8_t> bytes,
                          std::vector<std::string>* filesRead = nullptr);

}  // namespace Zent::Gltf
