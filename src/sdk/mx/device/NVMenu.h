// Menu trees for the reader's display: a root with items, each item a sub-list (with items of its
// own) or a button. Every item carries a caption and a five-character eCode, which is how the
// reader names the item the card-holder picked. Tree operations run on the caller's thread and
// take no lock; a tree is not shared between threads while it is changed.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mx {

class NVMenu;
using MenuPtr = std::shared_ptr<NVMenu>;

class NVMenu {
  public:
    virtual ~NVMenu() = default;
    virtual std::optional<std::string> menuName() const = 0;
    virtual std::optional<std::string> eCode() const = 0;
    // A copy of the children as they are now.
    virtual std::vector<MenuPtr> subMenu() const = 0;
    virtual void addSubMenu(MenuPtr menu) = 0;
    virtual void insertSubMenuByIndex(std::size_t index, MenuPtr menu) = 0;
    virtual MenuPtr removeSubMenuByIndex(std::size_t index) = 0;
    virtual bool removeSubMenu(const MenuPtr& menu) = 0;
    virtual bool isLeaf() const = 0;
    virtual bool isTop() const = 0;
};

class NVAbstractMenu : public NVMenu {
  public:
    // A root: no eCode or name, not a leaf.
    NVAbstractMenu() = default;
    // An item (not a root).
    NVAbstractMenu(std::optional<std::string> eCode, std::optional<std::string> name, bool isLeaf)
        : eCodeStr(std::move(eCode)), name(std::move(name)), bLeaf(isLeaf), bRoot(false) {}

    std::optional<std::string> menuName() const override { return name; }
    std::optional<std::string> eCode() const override { return eCodeStr; }
    std::vector<MenuPtr> subMenu() const override { return children; }
    // On a leaf these change nothing (removals give none and false). An index past the children
    // inserts nothing and removes nothing.
    void addSubMenu(MenuPtr menu) override;
    void insertSubMenuByIndex(std::size_t index, MenuPtr menu) override;
    MenuPtr removeSubMenuByIndex(std::size_t index) override;
    // Removes every occurrence of that very object; true also when it was not there.
    bool removeSubMenu(const MenuPtr& menu) override;
    bool isLeaf() const override { return bLeaf; }
    bool isTop() const override { return bRoot; }
    // "menu[name:…,eCode:…,isTop:0|1,isLeaf:0|1]"
    std::string description() const;

    std::vector<MenuPtr> children;
    std::optional<std::string> eCodeStr;
    std::optional<std::string> name;
    bool bLeaf = false;
    bool bRoot = true;
};

class NVMenuRoot : public NVAbstractMenu {
  public:
    static std::shared_ptr<NVMenuRoot> newInstance() { return std::make_shared<NVMenuRoot>(); }
};

class NVMenuObj : public NVAbstractMenu {
  public:
    using NVAbstractMenu::NVAbstractMenu;

    // An item with sub-menus.
    static std::shared_ptr<NVMenuObj> createSubListMenuWithECode(std::string eCode, std::string name);
    // The same, appended to `parent`.
    static std::shared_ptr<NVMenuObj> createSubListMenu(const MenuPtr& parent, std::string eCode, std::string name);
    // A button.
    static std::shared_ptr<NVMenuObj> createButtonMenu(std::string eCode, std::string name);
    // The same, appended to `parent`.
    static std::shared_ptr<NVMenuObj> createButtonMenu(const MenuPtr& parent, std::string eCode, std::string name);
};

// One entry of a flattened menu: the item's path (one digit a level), whether it has children,
// its caption and eCode, and the item.
struct NVInnerMenuRef {
    NVInnerMenuRef(std::optional<std::string> level, MenuPtr menu);
    // "menuref:[level:…,menu:…]"
    std::string description() const;

    std::optional<std::string> level;
    bool hasChild = false;
    std::optional<std::string> content;
    std::optional<std::string> eCode;
    MenuPtr menu;
};

}  // namespace mx
