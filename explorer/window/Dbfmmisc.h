// The explorer window's process-wide helpers: the key under which windows keep their state
// (FormStateKey) and the store opened on it (ApplicationState), the add-on registry through which
// other units put their commands on every window (RegisterMrqAddOn, MrqCreate), and the hot key
// that pops up the active popup menu (HotKeyPopup).
#pragma once

#include <functional>
#include <memory>
#include <string>

class QAction;
class QObject;
class QWidget;
class TRegIniFile;

// An add-on's handler (a notify event bound to an object); sender is the component that was
// clicked, or the window.
using TAddOnHandler = std::function<void(QObject* sender)>;

// The settings key under which the explorer's windows keep their state; empty: no state is read
// or written. The host sets it before it creates a window.
std::string& FormStateKey();

// The store on FormStateKey, owned by the caller; nullptr when the key is empty.
std::unique_ptr<TRegIniFile> ApplicationState();

// Appends an add-on: `component_name` names a window component (an action or a button) that
// becomes visible and runs `handler` when clicked; an empty name calls `handler` with the window
// once, when a window is created. Entries keep their registration order.
void RegisterMrqAddOn(const std::string& component_name, TAddOnHandler handler);
// Removes every add-on whose component name is `component_name` (a unit ending).
void UnregisterMrqAddOns(const std::string& component_name);

// Hooks every registered add-on into `window`, in registration order; EMrqError "Object %s does
// not exist" for a component name that the window does not have.
void MrqCreate(QWidget* window);

// Pops up the menu that holds `sender` at one third of `form`'s client width and height.
void HotKeyPopup(QWidget* form, QAction* sender);
