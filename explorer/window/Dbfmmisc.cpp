/*
 * Keeps two pieces of process-wide state in function-local statics: a settings key and an ordered
 * list of add-ons. ApplicationState opens a new TRegIniFile on the key for each call, or nothing
 * when the key is empty. Add-ons are appended, or removed by component name, and MrqCreate walks
 * them in order for each new window. Nameless ones run once on the window; named ones make a
 * matching child action, or failing that a button, visible and bind the handler to its click.
 */
#include "explorer/window/Dbfmmisc.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QWidget>
#include <algorithm>
#include <utility>
#include <vector>

#include "explorer/model/Mrqconst.h"
#include "explorer/model/Mrqerror.h"
#include "platform/Settings.h"

namespace {

// One registered add-on.
struct TAddOn {
  std::string component_name;  // the component it makes visible and binds; empty: run at creation
  TAddOnHandler handler;       // what it runs
};

std::vector<TAddOn>& AddOns() {
  // Built on the first call, so it exists whenever any caller first reaches it, whatever the
  // static initialisation order.
  static std::vector<TAddOn> add_ons;
  return add_ons;
}

}  // namespace

std::string& FormStateKey() {
  static std::string key;
  return key;
}

std::unique_ptr<TRegIniFile> ApplicationState() {
  if (FormStateKey().empty()) return nullptr;
  return std::make_unique<TRegIniFile>(FormStateKey());
}

void RegisterMrqAddOn(const std::string& component_name, TAddOnHandler handler) {
  AddOns().push_back({component_name, std::move(handler)});
}

void UnregisterMrqAddOns(const std::string& component_name) {
  std::erase_if(AddOns(),
                [&](const TAddOn& add_on) { return add_on.component_name == component_name; });
}

void MrqCreate(QWidget* window) {
  for (const TAddOn& add_on : AddOns()) {
    if (add_on.component_name.empty()) {
      add_on.handler(window);
      continue;
    }
    QString name = QString::fromStdString(add_on.component_name);
    // Copied out so the connected lambda owns its own handler; the connection outlives this loop
    // and survives an UnregisterMrqAddOns that erases the entry.
    TAddOnHandler handler = add_on.handler;
    // Actions are searched before buttons, so a name that matches both binds only the action;
    // findChild searches all descendants and takes the first match.
    if (auto* action = window->findChild<QAction*>(name)) {
      action->setVisible(true);
      QObject::connect(action, &QAction::triggered, window, [action, handler] { handler(action); });
    } else if (auto* button = window->findChild<QAbstractButton*>(name)) {
      button->setVisible(true);
      QObject::connect(button, &QAbstractButton::clicked, window,
                       [button, handler] { handler(button); });
    } else {
      MrqErrorFmt(SErrorNoObject, {add_on.component_name});
    }
  }
}

void HotKeyPopup(QWidget* form, QAction* sender) {
  // Only the first QMenu among the action's associated objects pops up; with none the call does
  // nothing.
  for (QObject* holder : sender->associatedObjects()) {
    if (auto* menu = qobject_cast<QMenu*>(holder)) {
      // For a 600x300 form the point is (200, 100) in form coordinates, then mapped to the screen.
      QPoint point(form->width() / 3, form->height() / 3);
      menu->popup(form->mapToGlobal(point));
      return;
    }
  }
}
