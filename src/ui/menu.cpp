/*
 * Builds a window's menu bar and runs the action behind a command id. The system menu holds each
 * item's check and grey state, while items_ holds its caption, kind, group, key and action; the id
 * joins the two. Menus and items are added first, then attach makes the accelerator table and puts
 * the bar on the window. From then on run handles an id the same way whether it came from the
 * mouse or a key.
 */
#include "ui/menu.h"

#include <algorithm>

#include "base/error.h"

namespace tessary::ui {

std::wstring MenuKey::text() const {
  std::wstring name;
  if (key >= VK_F1 && key <= VK_F24) {
    // The function key codes are consecutive, so VK_F5 gives 4 + 1 and the text "F5".
    name = L"F" + std::to_wstring(key - VK_F1 + 1);
  } else {
    // Letter and digit key codes equal their upper-case characters, so 'S' with control gives
    // "Ctrl+S". Other keys have no such match.
    name = std::wstring(1, static_cast<wchar_t>(key));
  }
  return control ? L"Ctrl+" + name : name;
}

MenuBar::MenuBar(HWND window) : window_(window), bar_(CreateMenu()) {
  if (bar_ == nullptr) throw Error(Msg::CannotCreateControl, L"the menu bar", system_reason(GetLastError()));
}

MenuBar::~MenuBar() {
  // Once shown, the bar goes with its window; one never shown is this object's own.
  if (!attached_) DestroyMenu(bar_);
}

HMENU MenuBar::add_menu(const std::wstring& caption) { return add_submenu(bar_, caption); }

HMENU MenuBar::add_submenu(HMENU menu, const std::wstring& caption) {
  const HMENU popup = CreatePopupMenu();
  if (popup == nullptr) throw Error(Msg::CannotCreateControl, L"a menu", system_reason(GetLastError()));
  // Once appended, the popup belongs to its parent menu and is destroyed with it, so callers use
  // the returned handle but do not destroy it.
  AppendMenuW(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup), caption.c_str());
  return popup;
}

void MenuBar::add_separator(HMENU menu) { AppendMenuW(menu, MF_SEPARATOR, 0, nullptr); }

void MenuBar::add(HMENU menu, Item item, UINT state) {
  // The tab puts the key in the menu's right-hand column. The stored caption stays without it, and
  // caption() returns that one.
  const std::wstring shown = item.key.key != 0 ? item.caption + L"\t" + item.key.text() : item.caption;
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE | MIIM_FTYPE;
  info.fType = item.kind == Kind::Radio ? MFT_RADIOCHECK : MFT_STRING;
  info.fState = state;
  info.wID = item.id;
  info.dwTypeData = const_cast<wchar_t*>(shown.c_str());
  // The item count as a position appends the item. The system copies the text, so shown need only
  // last through this call.
  InsertMenuItemW(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &info);
  // Remembers the popup holding the item, on which the later state calls are made.
  item.menu = menu;
  items_.push_back(std::move(item));
}

void MenuBar::add_command(HMENU menu, UINT id, const std::wstring& caption, std::function<void()> action,
                          MenuKey key) {
  add(menu, Item{id, nullptr, Kind::Command, 0, caption, key, std::move(action)}, MFS_ENABLED);
}

void MenuBar::add_check(HMENU menu, UINT id, const std::wstring& caption, bool checked,
                        std::function<void()> action) {
  add(menu, Item{id, nullptr, Kind::Check, 0, caption, {}, std::move(action)}, checked ? MFS_CHECKED : MFS_UNCHECKED);
}

void MenuBar::add_radio(HMENU menu, UINT id, const std::wstring& caption, int group, bool selected,
                        std::function<void()> action) {
  add(menu, Item{id, nullptr, Kind::Radio, group, caption, {}, std::move(action)},
      selected ? MFS_CHECKED : MFS_UNCHECKED);
}

void MenuBar::attach() {
  std::vector<ACCEL> keys;
  // Keys are collected at this moment: an item added after attach shows its key, but the key does
  // nothing until a table is built again.
  for (const Item& item : items_) {
    if (item.key.key == 0) continue;
    const BYTE virt = static_cast<BYTE>(FVIRTKEY | (item.key.control ? FCONTROL : 0));
    // A command id travels as 16 bits, so ids must stay below 65536; 70000 would arrive as 4464
    // and not be found.
    keys.push_back(ACCEL{virt, item.key.key, static_cast<WORD>(item.id)});
  }
  // CreateAcceleratorTableW needs at least one entry, so a bar without keys gets no table.
  if (!keys.empty()) {
    accelerators_ = win::AcceleratorTable(CreateAcceleratorTableW(keys.data(), static_cast<int>(keys.size())));
  }
  SetMenu(window_, bar_);
  attached_ = true;
  DrawMenuBar(window_);
}

MenuBar::Item* MenuBar::find(UINT id) {
  // The first match wins, so ids must be unique over the whole bar. The pointer leads into items_
  // and must not be kept across an add.
  const auto at = std::find_if(items_.begin(), items_.end(), [id](const Item& item) { return item.id == id; });
  return at == items_.end() ? nullptr : &*at;
}

const MenuBar::Item* MenuBar::find(UINT id) const { return const_cast<MenuBar*>(this)->find(id); }

bool MenuBar::run(UINT id) {
  Item* item = find(id);
  // False means the id is not this bar's; a known id gives true even when nothing was done. Marks
  // are changed before the action runs, so the action sees the new state through checked and
  // selected.
  if (item == nullptr) return false;
  // A greyed item does nothing, whether chosen by the mouse or by its key.
  if (!enabled(id)) return true;
  switch (item->kind) {
    case Kind::Command:
      break;
    case Kind::Check:
      set_checked(id, !checked(id));
      break;
    case Kind::Radio:
      if (checked(id)) return true;  // already the group's choice: nothing changes
      select(id);
      break;
  }
  // The action may change the bar; a copy keeps it alive while it runs.
  const std::function<void()> action = item->action;
  if (action) action();
  return true;
}

bool MenuBar::checked(UINT id) const {
  const Item* item = find(id);
  // The lookup comes first because GetMenuState returns -1 for a missing item, which has all bits
  // set and would read as checked.
  return item != nullptr && (GetMenuState(item->menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

void MenuBar::set_checked(UINT id, bool checked) {
  if (const Item* item = find(id)) CheckMenuItem(item->menu, id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

UINT MenuBar::selected(int group) const {
  for (const Item& item : items_) {
    if (item.kind == Kind::Radio && item.group == group && checked(item.id)) return item.id;
  }
  // 0 stands for no choice in the group, so a radio item should not have 0 as its id.
  return 0;
}

void MenuBar::select(UINT id) {
  const Item* chosen = find(id);
  if (chosen == nullptr || chosen->kind != Kind::Radio) return;
  // Clears the rest of the group in whichever menus they stand, and runs no action. With ids 10,
  // 11 and 12 in one group, select(11) leaves just 11 marked.
  for (const Item& item : items_) {
    if (item.kind == Kind::Radio && item.group == chosen->group) {
      // CheckMenuRadioItem would also draw the mark; MFT_RADIOCHECK items draw a dot for MF_CHECKED already.
      CheckMenuItem(item.menu, item.id, MF_BYCOMMAND | (item.id == id ? MF_CHECKED : MF_UNCHECKED));
    }
  }
}

bool MenuBar::enabled(UINT id) const {
  const Item* item = find(id);
  return item != nullptr && (GetMenuState(item->menu, id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) == 0;
}

void MenuBar::set_enabled(UINT id, bool enabled) {
  // Greying an item also stops its key, because run checks enabled before it acts.
  if (const Item* item = find(id)) EnableMenuItem(item->menu, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

std::wstring MenuBar::caption(UINT id) const {
  const Item* item = find(id);
  return item != nullptr ? item->caption : std::wstring();
}

}  // namespace tessary::ui
