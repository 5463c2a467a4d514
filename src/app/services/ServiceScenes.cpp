/*
 * Registers three scenes of the storyboard "Main" by identifier, after installing the service
 * area's pictures. Each scene is a factory that makes a new controller every time the scene is
 * instantiated.
 */
#include "app/services/ServiceScenes.h"

#include "app/services/ConvenientServiceViewController.h"
#include "app/services/ServiceImages.h"
#include "app/services/ServicePages.h"
#include "platform/ui/Storyboard.h"

namespace app {

void registerServiceScenes() {
    namespace ui = platform::ui;
    // The pictures are installed on every call, before any scene is registered.
    installServiceImages();
    ui::Storyboard::registerScene("Main", "ConvenientServiceViewController",
                                  [] { return std::make_shared<ConvenientServiceViewController>(); });
    ui::Storyboard::registerScene("Main", "WaterElectricityCoalViewController",
                                  [] { return std::make_shared<WaterElectricityCoalViewController>(); });
    ui::Storyboard::registerScene("Main", "NoteViewController", [] { return std::make_shared<NoteViewController>(); });
}

}  // namespace app
