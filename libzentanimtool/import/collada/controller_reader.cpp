/*
 * Collects the document's controllers and, for those with a <morph>, their target geometries and
 * static weights. The context's lists of controllers, weight curves and static weights grow
 * together, one entry per controller, so one index serves all three. The weight sources are also
 * registered in context.morphWeights, where the animation reader later looks up channel targets;
 * the controllers must therefore be read before the channels.
 */
#include "libzentanimtool/import/collada/controller_reader.h"

#include <string>
#include <unordered_map>

#include "libzentanimtool/import/collada/load_error.h"
#include "libzentanimtool/import/collada/xml_access.h"

namespace Zent::Collada {
namespace {

class ControllerReader {
 public:
  explicit ControllerReader(LoadContext& context) : context_(context) {}

  void read(const XmlElement* controllerElement) {
    Controller controller;
    controller.id = std::string(attributeOr(controllerElement, "id", ""));
    controller.name = nameOrId(controllerElement);
    std::vector<float> weights;
    if (const XmlElement* morph = firstChildElement(controllerElement, "morph")) {
      controller.isMorph = true;
      readMorph(morph, controller, weights);
    }
    // A controller without <morph> still appends its entries, empty ones, so that the indices of
    // later controllers stay aligned across the three lists. The curve slots start null and are
    // filled by the animation reader.
    context_.weightCurves.emplace_back(controller.morphTargets.size(), nullptr);
    context_.staticWeights.push_back(std::move(weights));
    // Stored last because readMorph() takes the current size of this list as the controller's own
    // index.
    context_.content.controllers.push_back(std::move(controller));
  }

 private:
  const XmlElement* targetsSource(const XmlElement* targets, std::string_view semantic) {
    for (const XmlElement* input = firstChildElement(targets); input != nullptr; input = nextSiblingElement(input)) {
      if (!isElement(input, "input") || attributeOr(input, "semantic", "") != semantic) continue;
      std::string_view url = attributeOr(input, "source", "");
      const XmlElement* source = context_.ids.resolveUrl(url);
      if (!isElement(source, "source")) failAt(input, "source '" + std::string(url) + "' names no <source>");
      return source;
    }
    failAt(targets, "has no " + std::string(semantic) + " input");
  }

  void readMorph(const XmlElement* morph, Controller& controller, std::vector<float>& weights) {
    const XmlElement* targets = firstChildElement(morph, "targets");
    if (targets == nullptr) failAt(morph, "has no <targets>");
    const XmlElement* targetSource = targetsSource(targets, "MORPH_TARGET");
    const XmlElement* weightSource = targetsSource(targets, "MORPH_WEIGHT");
    std::vector<std::string_view> geometryIds = context_.sources.names(targetSource);
    FloatAccessor weightValues = context_.sources.floats(weightSource);
    // Targets and weights are paired by position, so their counts must agree.
    if (weightValues.count != geometryIds.size()) {
      failAt(morph, std::to_string(geometryIds.size()) + " morph targets but " + std::to_string(weightValues.count) +
                        " weights");
    }
    for (size_t i = 0; i < geometryIds.size(); ++i) {
      MorphTarget target;
      target.geometryId = std::string(geometryIds[i]);
      // Null when the id names no <geometry>; the target is kept all the same, with its id, so the
      // weight positions do not shift.
      target.geometry = geometry(target.geometryId);
      controller.morphTargets.push_back(std::move(target));
      weights.push_back(weightValues.at(i, 0));
    }
    // Exporters address the weights by the source id or by its array's id.
    MorphWeights entry{context_.content.controllers.size(), geometryIds.size()};
    // With two controllers already stored, the entry's index is 2, and a channel aimed at "(1)" of
    // this source fills weightCurves[2][1].
    context_.morphWeights.emplace(weightSource, entry);
    context_.morphWeights.emplace(weightValues.array, entry);
  }

  // Makes one Geometry per <geometry> element, however many targets name it. content.geometries
  // owns it through unique_ptr, so the plain pointers kept in the targets and the map stay valid
  // as that list grows.
  const Geometry* geometry(const std::string& id) {
    const XmlElement* element = context_.ids.find(id);
    if (!isElement(element, "geometry")) return nullptr;
    if (auto found = geometries_.find(element); found != geometries_.end()) return found->second;
    auto geometry = std::make_unique<Geometry>();
    geometry->id = id;
    geometry->name = nameOrId(element);
    const Geometry* result = geometry.get();
    context_.content.geometries.push_back(std::move(geometry));
    geometries_.emplace(element, result);
    return result;
  }

  LoadContext& context_;
  std::unordered_map<const XmlElement*, const Geometry*> geometries_;
};

}  // namespace

void readControllers(const XmlElement* collada, LoadContext& context) {
  // One reader serves all the controller libraries, so a geometry named in several of them is
  // still made once.
  ControllerReader reader(context);
  forEachChildElement(collada, [&](const XmlElement* library) {
    if (!isElement(library, "library_controllers")) return;
    forEachChildElement(library, [&](const XmlElement* controller) {
      if (isElement(controller, "controller")) reader.read(controller);
    });
  });
}

}  // namespace Zent::Collada
