// Start and end of the package's units. Each unit that contributes to the module-wide registries
// declares, in its own source file, a start step and an end step with an order key (MRQ_UNIT).
// When libmrq100.so is loaded, the start steps run in the order of their keys; when it is unloaded
// (or the process ends), the end steps of the started units run in the reverse order.
//
// A start step that fails stops the start: the units already started are ended again and the
// package stays unstarted. A silent abort (EAbort) leaves the message that the unit reported
// with ReportStartupError; any other exception leaves its own message. The host asks
// MrqPackageStarted and shows MrqStartupError to the user: this layer shows nothing itself.
//
// Start steps run while the library's static objects are being initialised: they keep their state
// in function-local statics or in pointers that the step fills, and use no namespace-scope object
// of another unit that needs dynamic initialisation.
#pragma once

#include <string>
#include <vector>

// Order keys: lower keys start first and end last. Units of a subsystem take keys in its band.
enum TMrqUnitOrder {
  uoExplore = 100,     // explore objects, properties, actions
  uoRoot = 200,        // the root, the explorer registry, the definitions file
  uoEngine = 300,      // definition-driven objects
  uoDatabases = 400,   // database kinds
  uoDictionary = 500,  // data dictionary
  uoConfig = 600,      // configuration editors and vendor tools
  uoWindow = 700,      // the explorer window and its add-ons
};

using TUnitStep = void (*)();

// An ordered set of units with their start and end steps. The package has one (MrqUnits); tests
// may build their own.
//
// A unit is in one of two states, and only these changes happen:
//   | from      | to        | by                                                         |
//   | unstarted | started   | Start (all units in order), or Add while the set runs      |
//   | started   | unstarted | End (all units in reverse order), Remove, or a failed Start |
// An end step runs only for a started unit, and at most once per start.
class TMrqUnits {
 public:
  TMrqUnits() = default;
  TMrqUnits(const TMrqUnits&) = delete;
  TMrqUnits& operator=(const TMrqUnits&) = delete;

  // Adds a unit; `start` or `end` may be nullptr. Units with equal keys keep the order of their
  // names. A unit added while the set runs (a package loaded later) starts at once; when its
  // start fails, it stays unstarted and StartupError tells why.
  void Add(int order, std::string name, TUnitStep start, TUnitStep end);
  // Ends the unit of that name when it is started, then takes it out (a package unloading).
  // Unit names are unique.
  void Remove(const std::string& name);
  // Runs the start steps in order; true when all of them ran. On a failure the started units are
  // ended again (in reverse order), the message is kept in StartupError and false is returned.
  // Nothing happens when already started.
  bool Start();
  // Runs the end steps of the started units in reverse order; an exception of one step does not
  // keep the others from running.
  void End();
  bool Started() const { return started_; }
  // Why the last start failed; empty when it did not.
  const std::string& StartupError() const { return error_; }
  // Keeps the message that a unit's start step shows before it aborts silently.
  void ReportStartupError(const std::string& message) { error_ = message; }
  // The names of the units in start order.
  std::vector<std::string> Names() const;

 private:
  struct TUnit {
    int order;
    std::string name;
    TUnitStep start;
    TUnitStep end;
    bool started = false;  // its start step has run and its end step has not
  };
  // Runs the unit's start step; false (with the message in error_) when it fails.
  bool StartUnit(TUnit& unit);
  static void EndUnit(TUnit& unit);

  std::vector<TUnit> units_;  // in start order
  bool started_ = false;      // Start has succeeded and End has not run since
  std::string error_;
};

// The package's units.
TMrqUnits& MrqUnits();
bool MrqPackageStarted();
const std::string& MrqStartupError();
// A start step's message for the user, shown by the host when the package does not start.
void ReportStartupError(const std::string& message);

// Registers a unit of the package from a namespace-scope object constructed before the library's
// ordinary static objects, so that every unit is known when the start steps run. Its destruction
// (when its library unloads) ends and removes the unit.
class TMrqUnitRegistration {
 public:
  TMrqUnitRegistration(int order, const char* name, TUnitStep start, TUnitStep end);
  ~TMrqUnitRegistration();
  TMrqUnitRegistration(const TMrqUnitRegistration&) = delete;
  TMrqUnitRegistration& operator=(const TMrqUnitRegistration&) = delete;

 private:
  std::string name_;
};

// Priority of the package's registration objects: before every static object without a priority.
#define MRQ_REGISTRATION_PRIORITY 1000

// In a unit's source file: MRQ_UNIT(Mrqroot, uoRoot, StartRoot, EndRoot);
#define MRQ_UNIT(Name, Order, Start, End)                                                         \
  __attribute__((init_priority(                                                                   \
      MRQ_REGISTRATION_PRIORITY))) static const TMrqUnitRegistration mrqUnit_##Name(Order, #Name, \
                                                                                    Start, End)
