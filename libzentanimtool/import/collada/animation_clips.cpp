#include "libzentanimtool/import/collada/animation_clips.h"

#include <string_view>
#include <vector>

#include "libzentanimtool/import/collada/load_error.h"
#include "libzentanimtool/import/collada/number_text.h"
#include "libzentanimtool/import/collada/xml_access.h"

namespace Zent::Collada {
namespace {

std::vector<const XmlElement*> clipsOf(const XmlElement* collada) {
  std::vector<const XmlElement*> clips;
  forEachChildElement(collada, [&](const XmlElement* library) {
    if (!isElement(library, "library_animation_clips")) return;
    forEachChildElement(library, [&](const XmlElement* clip) {
      if (isElement(clip, "animation_clip")) clips.push_back(clip);
    });
  });
  return clips;
}

const XmlElement* clipNamed(const std::vector<const XmlElement*>& clips, const std::string& choice) {
  for (const XmlElement* clip : clips) {
    if (attribute(clip, "id") == std::string_view(choice) || attribute(clip, "name") == std::string_view(choice)) {
      return clip;
    }
  }
  std::optional<uint64_t> index = choice.find_first_not_of("0123456789") == std::string::npos
                                      ? parseUnsigned(choice)
                                      : std::nullopt;
  if (index && *index < clips.size()) return clips[static_cast<size_t>(*index)];
  return nullptr;
}

std::string clipList(const std::vector<const XmlElement*>& clips) {
  if (clips.empty()) return "the document has none";
  std::string list = "the document has " + std::to_string(clips.size()) + ":";
  for (size_t c = 0; c < clips.size(); ++c) list += (c ? ", '" : " '") + nameOrId(clips[c]) + "'";
  return list;
}

std::optional<float> timeAttribute(const XmlElement* clip, std::string_view name) {
  std::optional<std::string_view> text = attribute(clip, name);
  if (!text) return std::nullopt;
  std::vector<float> values;
  std::string problem = parseFloats(*text, values);
  if (!problem.empty() || values.size() != 1) {
    failAt(clip, std::string(name) + " '" + std::string(*text) + "' is not one finite number");
  }
  return values.front();
}

}  // namespace

ChosenClip chooseAnimationClip(const XmlElement* collada, const IdIndex& ids, const std::string& choice) {
  std::vector<const XmlElement*> clips = clipsOf(collada);
  const XmlElement* clip = clipNamed(clips, choice);
  if (clip == nullptr) {
    throw LoadError("library_animation_clips: no animation clip '" + choice + "' (" + clipList(clips) + ")");
  }
  ChosenClip chosen;
  for (size_t c = 0; c < clips.size(); ++c)
    if (clips[c] == clip) chosen.index = c;
  forEachChildElement(clip, [&](const XmlElement* instance) {
    if (!isElement(instance, "instance_animation")) return;
    const XmlElement* animation = ids.resolveUrl(attributeOr(instance, "url", ""));
    if (!isElement(animation, "animation")) failAt(instance, "its url names no <animation> of this document");
    chosen.animations.insert(animation);
  });
  chosen.start = timeAttribute(clip, "start").value_or(0.0f);
  chosen.end = timeAttribute(clip, "end");
  if (chosen.end && *chosen.end < chosen.start) failAt(clip, "it ends before it starts");
  return chosen;
}

}  // namespace Zent::Collada
