// Storyboards and nibs as registries of factories: a scene is made by (storyboard,
// identifier), a nib view by its name. Screens register their scenes at start-up; tests may
// register scenes of their own under any name.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"

namespace platform::ui {

class Storyboard {
  public:
    using SceneFactory = std::function<std::shared_ptr<ViewController>()>;
    using NibFactory = std::function<std::shared_ptr<View>()>;

    // Registers (or replaces) a scene; `initial` marks the storyboard's initial scene.
    static void registerScene(const std::string& storyboard, const std::string& identifier, SceneFactory factory,
                              bool initial = false);
    static bool hasScene(const std::string& storyboard, const std::string& identifier);
    // A new controller for the scene, with its storyboard origin set; nothing for an
    // unknown scene (the miss is recorded, see misses()).
    static std::shared_ptr<ViewController> instantiate(const std::string& storyboard, const std::string& identifier);
    static std::shared_ptr<ViewController> instantiateInitial(const std::string& storyboard);

    static void registerNib(const std::string& name, NibFactory factory);
    static std::shared_ptr<View> loadNib(const std::string& name);

    // Scenes and nibs asked for but not registered, as "storyboard/identifier" or "nib/name".
    static std::vector<std::string> misses();
    // Forgets every registration (tests).
    static void reset();
};

}  // namespace platform::ui
