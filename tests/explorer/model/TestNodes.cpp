/*
 * Implements the test nodes. Each TTestNode counts itself in alive, makes one child per entry of
 * its TNodeSpec when its children load, and gives itself four fixed properties. It also appends a
 * line to the shared log for refresh, new, save, cancel and each property set. fail_load and
 * fail_new make loading and DoNew raise, and abort_save makes DoSave and DoCancel abort. TRecorder
 * turns a node's OnChange notifications into text lines, and FreeTree frees a test tree through
 * its root.
 */
#include "tests/explorer/model/TestNodes.h"

#include "explorer/model/Mrqconst.h"

KVL_CLASS_IMPL(TTestNode)
KVL_CLASS_IMPL(TOtherNode)

int TTestNode::alive = 0;
std::vector<std::string> TTestNode::log;

namespace {

// Holds every edit attribute; each node sets them as its static attributes when it is constructed.
const TExploreAttributes kAllEdits = {eaData,   eaText,   eaOpen, eaRefresh, eaNew,     eaDelete,
                                      eaModify, eaRename, eaSave, eaCancel,  eaEditText};

}  // namespace

// Delegates with an empty name and no shape, so the node has no children to make.
TTestNode::TTestNode(const TCreation& creation) : TTestNode(creation, std::string(), nullptr) {}

TTestNode::TTestNode(const TCreation& creation, const std::string& name, const TNodeSpec* nodeSpec)
    : TExploreObject(creation, name), shape(nodeSpec) {
  ++alive;
  SetStaticAttrs(kAllEdits);
}

TTestNode::~TTestNode() {
  --alive;
}

TECategory TTestNode::GetObjectCategory() {
  // The category comes from the spec, and is ecNone when there is none.
  return shape ? shape->category : ecNone;
}

bool TTestNode::GetActive() {
  return active;
}

void TTestNode::SetActive(bool value) {
  // Stores its own flag, which GetActive returns, before passing the change to the base class.
  active = value;
  TExploreObject::SetActive(value);
}

void TTestNode::DoLoadChildren() {
  // child_loads counts the calls, so tests can see when children are loaded again.
  ++child_loads;
  if (shape) {
    // Each child keeps a pointer into shape->children, so the spec tree must outlive the nodes.
    for (const TNodeSpec& child : shape->children) Create<TTestNode>(this, child.name, &child);
  }
  // The error is raised after the children were made.
  if (fail_load) MrqError("load failed");
}

// Description: editable string; Size: editable required integer titled "Size in bytes";
// Kind: read-only string "table"; Fresh: string that only a new node may set.
void TTestNode::DoLoadProperties() {
  ++property_loads;
  auto* description = TEPropertyDef::Create<TEProperty>(&Properties());
  description->SetName("Description");
  description->SetFieldType(ftString);
  description->SetStaticAttrs(description->StaticAttrs() + TEPropertyAttributes{paEditable});
  auto* size = TEPropertyDef::Create<TEProperty>(&Properties());
  size->SetName("Size");
  size->SetTitle("Size in bytes");
  size->SetFieldType(ftInteger);
  size->SetStaticAttrs(size->StaticAttrs() + TEPropertyAttributes{paEditable, paRequired});
  // Size starts at 10.
  size->ResetValue(10);
  auto* kind = TEPropertyDef::Create<TEProperty>(&Properties());
  kind->SetName("Kind");
  kind->SetFieldType(ftString);
  kind->ResetValue("table");
  auto* fresh = TEPropertyDef::Create<TEProperty>(&Properties());
  fresh->SetName("Fresh");
  fresh->SetFieldType(ftString);
  fresh->SetStaticAttrs(fresh->StaticAttrs() + TEPropertyAttributes{paEditNew});
}

void TTestNode::DoRefresh() {
  log.push_back("refresh " + Name());
  // Logs first, then empties both the children and the properties.
  Children().Clear();
  Properties().Clear();
}

void TTestNode::DoNew(TExploreObject*& node, const TVariant& data) {
  // The new child's name is data converted to a string. The fail_new error comes only after the
  // node has been made, logged and passed to the base DoNew.
  node = Create<TTestNode>(this, VToS(data));
  log.push_back("new " + node->Name());
  TExploreObject::DoNew(node, data);
  if (fail_new) MrqError("new failed");
}

void TTestNode::DoSave() {
  log.push_back("save " + Name());
  // With abort_save set, AbortOp raises before Saved and the base DoSave can run.
  if (abort_save) AbortOp();
  Saved();
  TExploreObject::DoSave();
}

void TTestNode::DoCancel() {
  log.push_back("cancel " + Name());
  if (abort_save) AbortOp();
  TExploreObject::DoCancel();
}

void TTestNode::SetPropertyValue(TEProperty* property) {
  // Only logs "property <node>.<name>=<value>"; the value is not stored here.
  log.push_back("property " + Name() + "." + property->Name() + "=" + VToS(property->GetValue()));
}

std::string TTestNode::GetText(int kind) {
  // Kind 0 returns the stored text, and any other kind returns the node's name.
  return kind == 0 ? text : Name();
}

void TTestNode::SetText(const std::string& value) {
  text = value;
}

TMrqErrorPtr TTestNode::CheckValidText(const std::string& value) {
  // Text holding ';' is rejected with an error that names the field and the character; nullptr
  // means the text is valid.
  if (value.find(';') != std::string::npos) return EMrq(SErrorCannotContain, {"Text", ";"});
  return nullptr;
}

void TTestNode::DoReference(TExploreObject* node, bool isChild, bool isTarget, bool connect) {
  TExploreObject::DoReference(node, isChild, isTarget, connect);
  // on_detached runs only for a child reference that is being disconnected, never for targets.
  if (isChild && !isTarget && !connect && on_detached) on_detached();
}

void TRecorder::Listen(TExploreObject* node) {
  // Replaces any earlier OnChange handler. The lambda captures this, so the recorder must outlive
  // the node's notifications.
  node->OnChange = [this](TObject* sender, TEChangeType type, intptr_t info) {
    auto* node = dynamic_cast<TExploreObject*>(sender);
    std::string line = (node ? node->Name() : "?") + ":" + ChangeTypeName(type);
    switch (type) {
      case exConnect:
      case exDisconnect:
      case exOrder:
        // Here info holds a node pointer; a 0 adds nothing.
        if (info != 0) line += ":" + reinterpret_cast<TExploreObject*>(info)->Name();
        break;
      case exName:
        // For exName, info points at a string.
        line += ":" + *reinterpret_cast<const std::string*>(info);
        break;
      case exDirtyState:
      case exValid:
      case exProperties:
      case exActiveChanging:
      case exActiveChanged:
      case exWarning:
        // For these types info is a number and is written in decimal.
        line += ":" + std::to_string(info);
        break;
      default:
        break;
    }
    events.push_back(line);
  };
}

std::vector<std::string> TRecorder::Take() {
  std::vector<std::string> result;
  // Swapping hands over the lines and leaves events empty for the next step.
  result.swap(events);
  return result;
}

std::string ChangeTypeName(TEChangeType type) {
  static const char* const kNames[] = {
      "Attributes", "Properties", "ActiveChanging", "ActiveChanged", "DirtyState",
      "Valid",      "Connect",    "Disconnect",     "Name",          "Order",
      "Select",     "Warning",    "Destroy"};
  // kNames is indexed by the enum value, so its order must follow the declaration order of
  // TEChangeType.
  return kNames[type];
}

void FreeTree(TExploreObject*& root) {
  // A null root is allowed, and the pointer is cleared either way.
  if (root) root->Free();
  root = nullptr;
}
