/*
 * Keeps process-wide maps from (storyboard, identifier) to scene factories, from storyboard to its
 * initial identifier and from name to nib factory, and logs every lookup that finds nothing.
 * instantiate runs the factory and stamps the controller with its storyboard origin;
 * instantiateInitial resolves the identifier first and then goes through instantiate. reset
 * empties all maps and the miss log.
 */
#include "platform/ui/Storyboard.h"

#include <map>

namespace platform::ui {

namespace {

struct Registry {
    std::map<std::pair<std::string, std::string>, Storyboard::SceneFactory> scenes;
    std::map<std::string, std::string> initial;
    std::map<std::string, Storyboard::NibFactory> nibs;
    std::vector<std::string> misses;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

void Storyboard::registerScene(const std::string& storyboard, const std::string& identifier, SceneFactory factory,
                               bool initial) {
    registry().scenes[{storyboard, identifier}] = std::move(factory);
    // A later initial registration replaces the earlier mark; a non-initial one leaves the
    // existing mark alone.
    if (initial) registry().initial[storyboard] = identifier;
}

bool Storyboard::hasScene(const std::string& storyboard, const std::string& identifier) {
    return registry().scenes.count({storyboard, identifier}) > 0;
}

std::shared_ptr<ViewController> Storyboard::instantiate(const std::string& storyboard, const std::string& identifier) {
    auto& r = registry();
    auto it = r.scenes.find({storyboard, identifier});
    // An empty factory counts as a miss, the same as an unknown scene.
    if (it == r.scenes.end() || !it->second) {
        r.misses.push_back(storyboard + "/" + identifier);
        return nullptr;
    }
    auto vc = it->second();
    // A factory returning null gives null without recording a miss.
    if (vc) {
        vc->storyboardName_ = storyboard;
        vc->storyboardIdentifier_ = identifier;
    }
    return vc;
}

std::shared_ptr<ViewController> Storyboard::instantiateInitial(const std::string& storyboard) {
    auto it = registry().initial.find(storyboard);
    if (it == registry().initial.end()) {
        // E.g. "Main/<initial>"; when the mark exists but its scene does not, instantiate records
        // "Main/<identifier>" instead.
        registry().misses.push_back(storyboard + "/<initial>");
        return nullptr;
    }
    return instantiate(storyboard, it->second);
}

void Storyboard::registerNib(const std::string& name, NibFactory factory) {
    registry().nibs[name] = std::move(factory);
}

std::shared_ptr<View> Storyboard::loadNib(const std::string& name) {
    auto& r = registry();
    auto it = r.nibs.find(name);
    if (it == r.nibs.end() || !it->second) {
        r.misses.push_back("nib/" + name);
        return nullptr;
    }
    return it->second();
}

std::vector<std::string> Storyboard::misses() { return registry().misses; }

void Storyboard::reset() { registry() = Registry{}; }

}  // namespace platform::ui
