/*
 * Implements the mutable menu tree and its flattened reference entries. Items own their children
 * through shared pointers in a plain vector, and leaves refuse every structural change. The
 * factory helpers create sub-list or button items and can append them to a parent in the same
 * call. `NVInnerMenuRef` copies an item's caption, eCode and child flag when it is constructed.
 */
#include "sdk/mx/device/NVMenu.h"

#include <algorithm>

namespace mx {

void NVAbstractMenu::addSubMenu(MenuPtr menu) {
    // The child is neither checked for null nor for duplicates; the same object can appear twice.
    if (bLeaf) return;
    children.push_back(std::move(menu));
}

void NVAbstractMenu::insertSubMenuByIndex(std::size_t index, MenuPtr menu) {
    // An index equal to the size appends. For example, with 3 children, index 3 appends and index
    // 4 is ignored.
    if (bLeaf || index > children.size()) return;
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(index), std::move(menu));
}

MenuPtr NVAbstractMenu::removeSubMenuByIndex(std::size_t index) {
    if (bLeaf || index >= children.size()) return nullptr;
    // The pointer is copied before erasing, so the removed item stays alive for the caller.
    MenuPtr removed = children[index];
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(index));
    return removed;
}

bool NVAbstractMenu::removeSubMenu(const MenuPtr& menu) {
    if (bLeaf) return false;
    // Matching compares pointers, not names or eCodes, so an equal-looking copy is not removed.
    std::erase(children, menu);
    return true;
}

std::string NVAbstractMenu::description() const {
    // Missing fields print as "(null)". For example, a fresh root gives
    // "menu[name:(null),eCode:(null),isTop:1,isLeaf:0]".
    return "menu[name:" + name.value_or("(null)") + ",eCode:" + eCodeStr.value_or("(null)") +
           ",isTop:" + (bRoot ? "1" : "0") + ",isLeaf:" + (bLeaf ? "1" : "0") + "]";
}

std::shared_ptr<NVMenuObj> NVMenuObj::createSubListMenuWithECode(std::string eCode, std::string name) {
    // `false` makes the item a non-leaf, so it accepts children.
    return std::make_shared<NVMenuObj>(std::move(eCode), std::move(name), false);
}

std::shared_ptr<NVMenuObj> NVMenuObj::createSubListMenu(const MenuPtr& parent, std::string eCode, std::string name) {
    auto menu = createSubListMenuWithECode(std::move(eCode), std::move(name));
    // With a null parent the item is created but attached nowhere.
    if (parent) parent->addSubMenu(menu);
    return menu;
}

std::shared_ptr<NVMenuObj> NVMenuObj::createButtonMenu(std::string eCode, std::string name) {
    // `true` makes the item a leaf, so later child operations on it do nothing.
    return std::make_shared<NVMenuObj>(std::move(eCode), std::move(name), true);
}

std::shared_ptr<NVMenuObj> NVMenuObj::createButtonMenu(const MenuPtr& parent, std::string eCode, std::string name) {
    auto menu = createButtonMenu(std::move(eCode), std::move(name));
    if (parent) parent->addSubMenu(menu);
    return menu;
}

NVInnerMenuRef::NVInnerMenuRef(std::optional<std::string> level, MenuPtr menu)
    : level(std::move(level)), menu(std::move(menu)) {
    // The values are copied once here; later changes to the menu do not update this entry. With a
    // null menu, the fields keep their defaults.
    if (this->menu) {
        content = this->menu->menuName();
        eCode = this->menu->eCode();
        hasChild = !this->menu->isLeaf();
    }
}

std::string NVInnerMenuRef::description() const {
    std::string item = "(null)";
    // A menu that is not an `NVAbstractMenu` prints as "(null)", just like a null one.
    if (auto abstract = std::dynamic_pointer_cast<NVAbstractMenu>(menu)) item = abstract->description();
    return "menuref:[level:" + level.value_or("(null)") + ",menu:" + item + "]";
}

}  // namespace mx
