// A window's menu bar: drop-down menus of commands, ticked options and groups of radio items, each item with an
// Alt mnemonic ("&" before its letter) and, where it has one, a key (Ctrl+O, F1) shown at its right and sent by
// the menu's accelerator table. Choosing an item, by the mouse, by the mnemonic or by the key, arrives as the
// window's WM_COMMAND with the item's id; the window passes it to run(), which ticks or marks the item and runs
// what the item does.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "win/user.h"

namespace tessary::ui {

// A key that chooses an item without opening its menu: a virtual key, with Ctrl or not.
struct MenuKey {
  WORD key = 0;  // 0: none
  bool control = false;
  // How the menu shows it: "Ctrl+O", "F1".
  std::wstring text() const;
};

class MenuBar {
 public:
  // A menu bar for window; it is shown once attach() has been called, and goes with the window.
  explicit MenuBar(HWND window);
  MenuBar(const MenuBar&) = delete;
  MenuBar& operator=(const MenuBar&) = delete;
  ~MenuBar();

  // A drop-down menu, on the bar or (submenu) inside another; items are added to it by its handle.
  HMENU add_menu(const std::wstring& caption);
  HMENU add_submenu(HMENU menu, const std::wstring& caption);
  void add_separator(HMENU menu);
  // A command; `action` runs when it is chosen.
  void add_command(HMENU menu, UINT id, const std::wstring& caption, std::function<void()> action, MenuKey key = {});
  // An option ticked or not; a choice turns the tick over, then `action` runs (none by default).
  void add_check(HMENU menu, UINT id, const std::wstring& caption, bool checked, std::function<void()> action = {});
  // One of a group of radio items (the items added one after another with the same group): choosing it marks it
  // and clears the others of its group, then `action` runs (none by default) when the mark moved.
  void add_radio(HMENU menu, UINT id, const std::wstring& caption, int group, bool selected,
                 std::function<void()> action = {});

  // Shows the bar in the window (the window's client area shrinks by its height) and makes the accelerator
  // table of the items' keys.
  void attach();

  // What a WM_COMMAND from a menu item or its key does: true when id is one of this bar's items (a greyed item
  // does nothing then).
  bool run(UINT id);

  bool checked(UINT id) const;
  void set_checked(UINT id, bool checked);
  // The marked item of a radio group.
  UINT selected(int group) const;
  void select(UINT id);
  bool enabled(UINT id) const;
  void set_enabled(UINT id, bool enabled);
  // An item's caption as given (mnemonic mark included, without the key).
  std::wstring caption(UINT id) const;

  HMENU handle() const { return bar_; }
  HACCEL accelerators() const { return static_cast<HACCEL>(accelerators_.get()); }

 private:
  enum class Kind { Command, Check, Radio };
  struct Item {
    UINT id;
    HMENU menu;
    Kind kind;
    int group;
    std::wstring caption;
    MenuKey key;
    std::function<void()> action;
  };
  Item* find(UINT id);
  const Item* find(UINT id) const;
  void add(HMENU menu, Item item, UINT state);

  HWND window_;
  HMENU bar_;
  bool attached_ = false;
  std::vector<Item> items_;
  win::AcceleratorTable accelerators_;
};

}  // namespace tessary::ui
