/*
 * Shows a list of properties as rows of name and value, with nested rows for sub-properties, and
 * lets the user edit the selected row's value. TPropExplBox paints every row itself in its
 * viewport and lays an overlay, TPropSelection, over the selected row; the overlay carries a line
 * editor (TPropEdit) for the value and a drop-down button for value lists or editor dialogs.
 * GetPropValue copies the property's text into the editor, and SetPropValue writes the edited text
 * back when it differs: on Enter, on leaving the row or the box, or on each change for live-update
 * properties. Keys and mouse events of the overlay and the editor reach the box's handlers through
 * Guarded, which shows a std::exception in a message box instead of letting it pass on. Expanding
 * a row adds no rows: it points insert_index_ and insert_level_ just below it, so the AddProperty
 * calls that follow place the sub-properties there.
 */
#include "explorer/window/Propexplbox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "explorer/model/Strutil.h"
#include "platform/Abort.h"
#include "zde/LongCalls.h"

namespace {

// The divider is grabbed while |x - middle_| < 3: with middle_ at 100, x from 98 to 102.
constexpr int kDividerReach = 3;        // pixels either side of the divider that grab it
// PositionCaret moves the caret right by this much for each nesting level of the selected row.
constexpr int kCaretIndent = 10;        // caret indent per level in navigation mode
constexpr char kUnreadable[] = "????";  // painted for a text that cannot be read

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// A small picture drawn in the button text colour by `draw`.
template <class F>
QPixmap Glyph(int width, int height, F&& draw) {
  // The transparent fill leaves only the brushed shapes visible on the button.
  QPixmap glyph(width, height);
  glyph.fill(Qt::transparent);
  QPainter painter(&glyph);
  // With no pen, the shapes are filled to exactly the given pixels and get no outline.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QApplication::palette().color(QPalette::ButtonText));
  draw(painter);
  return glyph;
}

// Counts both the main Return key and the keypad Enter key.
bool IsEnter(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The keys that the box handles itself rather than leaving them to shortcuts of the window.
bool IsBoxKey(int key) {
  switch (key) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Backspace:
      return true;
    default:
      return false;
  }
}

// The same event at a point moved by `offset`.
std::unique_ptr<QMouseEvent> Moved(const QMouseEvent& event, const QPoint& offset) {
  // Only the local position is shifted. Scene and global positions stay as they are, so the
  // receiver sees the press where it happened on screen.
  auto moved = std::make_unique<QMouseEvent>(
      event.type(), event.position() + offset, event.scenePosition(), event.globalPosition(),
      event.button(), event.buttons(), event.modifiers(), event.pointingDevice());
  // The timestamp is kept because the box stores it in Edit->ClickTime for TPropEdit's
  // double-click test.
  moved->setTimestamp(event.timestamp());
  return moved;
}

}  // namespace

// Runs work and reports any std::exception through ShowError, then returns normally; other
// exception types pass on.
template <class F>
void TPropExplBox::Guarded(F&& work) {
  try {
    work();
  } catch (const std::exception& error) {
    ShowError(error);
  }
}

// --- TPropItem ---

TPropItem::TPropItem(TEProperty* property, bool raw, int level)
    : Property(property), Level(level), Raw(raw), Expanded(false) {}

std::string TPropItem::GetName() const {
  // Raw rows show the property's name and its title, for example Color->"Colour".
  if (Raw) return Property->Name() + "->\"" + Property->GetTitleName() + "\"";
  return Property->GetTitleName();
}

std::string TPropItem::GetValue() const {
  // Raw rows show the converted value followed by the display text, in the same arrow form as the
  // name.
  if (Raw) return VToS(Property->GetValue()) + "->\"" + Property->GetText(1) + "\"";
  return Property->GetText(1);
}

std::string TPropItem::GetEditText() const {
  // The editor always gets the plain text, even for raw rows, so raw decoration is never written
  // back.
  return Property->GetText(1);
}

void TPropItem::SetValue(const std::string& text) {
  // This may throw when the property rejects the text; SetPropValue catches that.
  Property->SetText(1, text);
}

TEPropertyAttributes TPropItem::GetAttributes() const {
  // The attributes of the editor (a value list, a dialog) join the property when it is looked up.
  Property->GetEditor();
  return Property->GetAttributes();
}

int TPropItem::GetDisplayLimit() const {
  return Property->GetDisplayLimit();
}

TPropEditor TPropItem::GetEditorType() const {
  const TEPropertyAttributes attributes = GetAttributes();
  // A value list wins over an editor dialog when a property has both attributes.
  if (attributes.Contains(paValues)) return peValues;
  if (attributes.Contains(paEditor)) return peEditor;
  return peNone;
}

bool TPropItem::GetIsExpandable() const {
  return GetAttributes().Contains(paSubProperties);
}

void TPropItem::Edit() {
  Property->Edit();
}

void TPropItem::GetDisplayTexts(const TGetStrProc& procedure) {
  Property->GetDisplayTexts(procedure);
}

// --- TPropSelection ---

TPropSelection::TPropSelection(TPropExplBox* box) : QWidget(box->viewport()), box_(box) {
  setObjectName("Selection");
  // No focus by click or Tab; the box gives it focus in code, which switches the row into
  // navigation mode.
  setFocusPolicy(Qt::NoFocus);
  // paintEvent covers the whole overlay through DrawPropItem, so Qt needn't clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // It stays hidden until ShowControls shows it for a selected row.
  hide();
}

void TPropSelection::PositionCaret() {
  const TPropItem* item = box_->GetSelectedItem();
  const int level = item ? item->Level : 0;
  // The x is the width of the typed prefix, plus the level indent, plus 8. For a 14-pixel prefix
  // on level 1 that gives 14 + 10 + 8 = 32.
  const int x = QFontMetrics(box_->font()).horizontalAdvance(Q(box_->SelectString())) +
                level * kCaretIndent + 8;
  caret_pos_ = QPoint(x, 2);
  update();
}

bool TPropSelection::event(QEvent* event) {
  // Accepting the override for the box's own keys keeps window shortcuts from taking them, so they
  // arrive here as KeyPress.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (IsBoxKey(key->key())) {
      event->accept();
      return true;
    }
  }
  // Keys that the value editor leaves come here too: only the own ones are navigation keys.
  if (event->type() == QEvent::KeyPress && hasFocus()) {
    auto* key = static_cast<QKeyEvent*>(event);
    bool used = true;  // a key whose work failed is done with
    // The key-down handler goes first; if it declines, the key-press handler gets the same event.
    box_->Guarded([&] { used = box_->SelectionKeyDown(key) || box_->SelectionKeyPress(key); });
    if (used) return true;
  }
  return QWidget::event(event);
}

void TPropSelection::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Drawn as selected, so the value text is left out; the editor covers that part.
  box_->DrawPropItem(painter, rect(), box_->GetSelectedItem(), true);
  if (caret_) {
    painter.fillRect(QRect(caret_pos_.x(), caret_pos_.y(), 1, height() - 3),
                     palette().color(QPalette::Text));
  }
  // The resize line is also drawn here with XOR, since the overlay lies above the viewport's own
  // line. Both span the viewport width from x 0, so the same x fits both.
  if (box_->TrackMode() == tmResize) {
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(Qt::white);
    painter.drawLine(box_->DragPos(), 0, box_->DragPos(), height());
  }
}

void TPropSelection::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  caret_ = true;
  // Each time the overlay takes focus the type-ahead prefix starts empty, and the caret goes back
  // to the level indent.
  box_->select_string_.clear();
  PositionCaret();
}

void TPropSelection::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  caret_ = false;
  update();
}

void TPropSelection::mousePressEvent(QMouseEvent* event) {
  // Shifted by the overlay's position into viewport coordinates, so the box hit-tests rows and the
  // divider as if the overlay were not there.
  box_->mousePressEvent(Moved(*event, pos()).get());
}

void TPropSelection::mouseMoveEvent(QMouseEvent* event) {
  box_->mouseMoveEvent(Moved(*event, pos()).get());
}

void TPropSelection::mouseReleaseEvent(QMouseEvent* event) {
  box_->mouseReleaseEvent(Moved(*event, pos()).get());
}

void TPropSelection::mouseDoubleClickEvent(QMouseEvent* event) {
  box_->mouseDoubleClickEvent(Moved(*event, pos()).get());
}

// --- TPropEdit ---

TPropEdit::TPropEdit(TPropExplBox* box, QWidget* parent) : QLineEdit(parent), box_(box) {
  setObjectName("EditControl");
  // Without a frame the editor fits inside a row.
  setFrame(false);
  // Tab never lands here; the box moves focus to the editor itself.
  setFocusPolicy(Qt::ClickFocus);
}

bool TPropEdit::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (IsBoxKey(key->key())) {
      event->accept();
      return true;
    }
  }
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    bool used = true;  // a key whose work failed is done with
    // Edit keys are offered to the box first. Only keys it declines reach QLineEdit, and a key
    // whose work threw counts as used.
    box_->Guarded([&] { used = box_->EditKeyDown(key) || box_->EditKeyPress(key); });
    if (used) return true;
  }
  return QLineEdit::event(event);
}

void TPropEdit::mousePressEvent(QMouseEvent* event) {
  // The press that selected a row came to the box and set ClickTime; a second left press on the
  // editor within the double-click interval completes a double click. With ClickTime 1000, an
  // interval of 400 and a press at 1300, 300 < 400 counts.
  if (event->button() == Qt::LeftButton && ClickTime != 0 &&
      static_cast<qint64>(event->timestamp()) - ClickTime < QApplication::doubleClickInterval()) {
    // Reset so that a third quick press starts a new pair.
    ClickTime = 0;
    mouseDoubleClickEvent(event);
    return;
  }
  QLineEdit::mousePressEvent(event);
}

void TPropEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  QLineEdit::mouseDoubleClickEvent(event);
  // After QLineEdit's own handling, the double click opens the property's editor.
  box_->Guarded([&] { box_->EditDblClick(); });
}

// --- TPropExplBox ---

TPropExplBox::TPropExplBox(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setFocusPolicy(Qt::StrongFocus);
  // No horizontal scrolling: rows are clipped to the viewport width.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setBackgroundRole(QPalette::Base);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // Tracking delivers moves with no button pressed, so the split cursor can show near the divider.
  viewport()->setMouseTracking(true);
  // Lets eventFilter close the value list when the scroll bar is pressed.
  verticalScrollBar()->installEventFilter(this);

  // The arrow marks value lists and the dots mark editor dialogs; ShowControls picks one.
  arrow_glyph_ = Glyph(7, 4, [](QPainter& painter) {
    painter.drawPolygon(QPolygon({QPoint(0, 0), QPoint(7, 0), QPoint(3, 4)}));
  });
  dots_glyph_ = Glyph(10, 2, [](QPainter& painter) {
    for (int x : {0, 4, 8}) painter.drawRect(x, 0, 2, 2);
  });

  // The editor and the button are children of the overlay, so their geometry is relative to the
  // selected row.
  Selection = new TPropSelection(this);
  Edit = new TPropEdit(this, Selection);
  ListButton = new TDropDownListButton(Selection);
  ListButton->SetAutoWidth(true);
  ListButton->SetDropAlign(daRight);
  ListButton->hide();
  // The list's accept, cancel and click callbacks run through Guarded; drop-down reports its own
  // errors in ListDropDown.
  ListButton->OnDropDown = [this](TDropDownListButton*, bool& can_drop) { ListDropDown(can_drop); };
  ListButton->OnAccept = [this](TDropDownListButton*) { Guarded([&] { ListAccept(); }); };
  ListButton->OnCancel = [this](TDropDownListButton*) { Guarded([&] { ListCancel(); }); };
  ListButton->OnClick = [this](TDropDownListButton*) { Guarded([&] { EditDblClick(); }); };
  // Live-update properties take each change as it is typed. Changes made while updating_ is set,
  // or with no row selected, are skipped, so loading a value doesn't write it back.
  connect(Edit, &QLineEdit::textChanged, this, [this] {
    if (updating_ || current_index_ < 0) return;
    Guarded([&] {
      if (GetSelectedItem()->GetAttributes().Contains(paLiveUpdate)) SetPropValue(false, true);
    });
  });
  // Watches the whole application's focus so FocusChanged can commit the value when the focus
  // leaves the box.
  connect(qApp, &QApplication::focusChanged, this, &TPropExplBox::FocusChanged);
  // Row height is the font height plus 3; it is recomputed on resize, font change and in
  // ResizeControls.
  item_height_ = QFontMetrics(font()).height() + 3;
}

TPropExplBox::~TPropExplBox() {
  // The children go after this body, and their properties may be gone by then: nothing they do
  // on the way reaches the box any more.
  disconnect(qApp, nullptr, this, nullptr);
  Edit->disconnect(this);
  ListButton->OnDropDown = nullptr;
  ListButton->OnAccept = nullptr;
  ListButton->OnCancel = nullptr;
  ListButton->OnClick = nullptr;
  // Without a current row, the children's late events find nothing to read or write.
  current_index_ = -1;
  items_.clear();
}

void TPropExplBox::ShowError(const std::exception& error) {
  // EAbort is silent and shows no box.
  if (dynamic_cast<const EAbort*>(&error)) return;
  // QPointer because the widget may be destroyed while the modal box runs its own event loop.
  QPointer<QWidget> focus = QApplication::focusWidget();
  QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(),
                  QString::fromUtf8(error.what()), QMessageBox::Ok, this);
  box.exec();
  // Back to where the user was typing, also where no window manager hands the activation back.
  window()->activateWindow();
  if (focus) focus->setFocus(Qt::ActiveWindowFocusReason);
}

// --- rows ---

void TPropExplBox::AddProperty(TEProperty* property, bool raw) {
  // Each call advances the insert point, so successive properties keep their order. After Reset
  // they go to the top at level 0; after an expansion they go under the expanded row.
  InsertItem(insert_index_, property, raw, insert_level_);
  ++insert_index_;
}

void TPropExplBox::InsertItem(int index, TEProperty* property, bool raw, int level) {
  // Out-of-range indexes go to the nearest end.
  index = std::clamp(index, 0, GetCount());
  items_.insert(items_.begin() + index, std::make_unique<TPropItem>(property, raw, level));
  // Keeps the same row selected: with current 3, inserting at 3 or at 2 makes it 4.
  if (current_index_ >= index) ++current_index_;
  UpdateScrollRange();
  ResizeControls();
  viewport()->update();
}

void TPropExplBox::DeleteItem(int index) {
  if (index < 0 || index >= GetCount()) return;
  // Removing the selected row hides its controls and leaves no row selected; removing an earlier
  // row shifts the current index down by one.
  if (index == current_index_) {
    HideControls();
  } else if (index < current_index_) {
    --current_index_;
  }
  items_.erase(items_.begin() + index);
  UpdateScrollRange();
  ResizeControls();
  viewport()->update();
}

// Drops every row and any drag in progress, and does not call OnSelectProperty.
void TPropExplBox::Reset() {
  BeginUpdate();
  HideControls();
  items_.clear();
  insert_index_ = 0;
  insert_level_ = 0;
  track_mode_ = tmNone;
  UpdateScrollRange();
  EndUpdate();
}

void TPropExplBox::BeginUpdate() {
  // Calls nest; only the outermost pair switches viewport updates off and on.
  if (update_count_++ == 0) viewport()->setUpdatesEnabled(false);
}

void TPropExplBox::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate does nothing.
  if (update_count_ == 0 || --update_count_ > 0) return;
  viewport()->setUpdatesEnabled(true);
  viewport()->update();
}

TPropItem* TPropExplBox::GetItem(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return items_[index].get();
}

int TPropExplBox::TopIndex() const {
  // The scroll bar counts rows, not pixels, so its value is the index of the top row.
  return verticalScrollBar()->value();
}

void TPropExplBox::SetTopIndex(int index) {
  verticalScrollBar()->setValue(index);
}

int TPropExplBox::FindItem(const std::string& name) const {
  // Returns the first row whose name, in raw form for raw rows, matches by SameTextLocale, or -1.
  for (int i = 0; i < GetCount(); ++i) {
    if (SameTextLocale(items_[i]->GetName(), name)) return i;
  }
  return -1;
}

// Writes nothing back; callers that leave a row commit the editor first.
void TPropExplBox::SelectItem(int index) {
  if (items_.empty()) return;
  index = std::clamp(index, 0, GetCount() - 1);
  // Selecting the same row again reloads its value, which drops unsaved typing.
  if (index == current_index_) {
    GetPropValue();
    return;
  }
  if (current_index_ >= 0) {
    // The overlay moves to the new row; the focus stays where it is, except on the button.
    if (QApplication::focusWidget() == ListButton) Edit->setFocus(Qt::OtherFocusReason);
    viewport()->update(Selection->geometry());
  }
  current_index_ = index;
  MakeVisible(index);
  ShowControls();
  // Repaints at once, so the old row shows its value again before OnSelectProperty runs.
  viewport()->repaint();
  Selection->repaint();
  if (OnSelectProperty) OnSelectProperty(items_[index]->Property);
}

void TPropExplBox::SetMiddle(int x) {
  // x is in viewport pixels and is not clamped here; resize and drag clamp through CalcNewMiddle.
  middle_ = x;
  ResizeControls();
  viewport()->update();
  Selection->update();
}

int TPropExplBox::CalcNewMiddle(int x) const {
  // Keeps the divider between 2 and width/height - 3 rows' heights. With rows 19 high and a width
  // of 300, x ranges over 38..243; x 10 gives 38.
  return std::max(2 * item_height_, std::min(viewport()->width() - 3 * item_height_, x));
}

void TPropExplBox::AdjustItem(int index) {
  TPropItem* item = GetItem(index);
  // Only rows with paSubProperties toggle.
  if (!item || !item->GetIsExpandable()) return;
  BeginUpdate();
  if (item->Expanded) {
    // Collapsing removes every following row that is deeper than this one, which covers all of its
    // descendants.
    while (index + 1 < GetCount() && items_[index + 1]->Level > item->Level) {
      DeleteItem(index + 1);
    }
    item->Expanded = false;
  } else {
    // Expanding adds no rows itself; the AddProperty calls that follow insert at this point, one
    // level deeper.
    insert_index_ = index + 1;
    insert_level_ = item->Level + 1;
    item->Expanded = true;
  }
  EndUpdate();
  Selection->repaint();
}

// --- the value ---

void TPropExplBox::GetPropValue() {
  TPropItem* item = GetSelectedItem();
  if (!item) return;
  {
    // The flag keeps the live-update handler from writing back the text set below; the guard
    // clears it even if reading throws.
    updating_ = true;
    struct TEnd {
      bool& flag;
      ~TEnd() { flag = false; }
    } end{updating_};
    // edit_text_ is what Escape restores, and applied_text_ is what SetPropValue compares against.
    edit_text_ = item->GetEditText();
    applied_text_ = edit_text_;
    const QString text = Q(edit_text_);
    // A display limit shorter than the value would cut the value shown.
    const int limit = item->GetDisplayLimit();
    // With a limit of 10 and a 14-character value the maximum is 14; no limit allows 32767.
    Edit->setMaxLength(limit > 0 ? std::max<int>(limit, text.size()) : 32767);
    Edit->setText(text);
    Edit->setReadOnly(!item->GetAttributes().Contains(paEditable));
  }
  // setText doesn't mark the editor modified, and clearing the flag ensures only later typing
  // counts. Selecting all makes typing replace the value.
  Edit->setModified(false);
  Edit->selectAll();
}

// Returns false only when writing failed and the error was shown here; callers then stay on the
// row.
bool TPropExplBox::SetPropValue(bool only_if_modified, bool handle_error) {
  TPropItem* item = GetSelectedItem();
  // The modified flag is set by user edits, so only_if_modified skips values nobody typed into.
  if (!item || (only_if_modified && !Edit->isModified())) return true;
  Edit->setModified(false);
  // Only a text that differs from the one the property holds is written: writing back the
  // display text of a value nobody edited would round-trip it and mark the object changed.
  const std::string text = Edit->text().toStdString();
  if (text == applied_text_) return true;
  try {
    // Keeps the live-update handler from writing again while the property is being set.
    updating_ = true;
    item->SetValue(text);
    updating_ = false;
    applied_text_ = text;
  } catch (const std::exception& error) {
    updating_ = false;
    // Without handle_error, the failure goes to the caller, usually Guarded.
    if (!handle_error) throw;
    MakeVisible(current_index_);
    ShowError(error);
    // After a shown failure the editor gets the property's current text back, and the typed text
    // is lost.
    GetPropValue();
    return false;
  }
  return true;
}

void TPropExplBox::EditDblClick() {
  TPropItem* item = GetSelectedItem();
  if (!item) return;
  try {
    // Opens the property's own editor; afterwards the value is reloaded even if it failed.
    item->Edit();
  } catch (const std::exception& error) {
    ShowError(error);
  }
  GetPropValue();
  // Every row is repainted from its property's current value.
  viewport()->update();
  Selection->update();
}

// --- the controls over the current row ---

void TPropExplBox::ResizeControls() {
  item_height_ = QFontMetrics(font()).height() + 3;
  if (current_index_ < 0) return;
  const int width = viewport()->width();
  // Rows above the top one give negative y. With rows 19 high, current 5 and top 2, the overlay
  // sits at y 57.
  Selection->setGeometry(0, (current_index_ - TopIndex()) * item_height_, width, item_height_);
  ListButton->SetMinListWidth(width - middle_);
  ListButton->SetMaxListWidth(width);
  // The editor starts 3 pixels right of the divider and leaves a square for the button when there
  // is one. With width 300, middle_ 120 and rows 19 high that is x 123, width 157.
  Edit->setGeometry(middle_ + 3, 1, width - middle_ - 4 - (has_editor_ ? item_height_ : 0),
                    item_height_ - 2);
  ListButton->setGeometry(width - item_height_, 0, item_height_, item_height_);
}

void TPropExplBox::ShowControls() {
  TPropItem* item = GetSelectedItem();
  if (!item) return;
  // Picks the glyph and whether the button shows before the controls are placed and filled.
  const TPropEditor editor = item->GetEditorType();
  has_editor_ = editor != peNone;
  if (has_editor_) ListButton->SetGlyph(editor == peValues ? arrow_glyph_ : dots_glyph_);
  ListButton->SetSorted(item->GetAttributes().Contains(paSortList));
  ResizeControls();
  GetPropValue();
  ListButton->setVisible(has_editor_);
  Selection->show();
  Selection->update();
  Edit->update();
  ListButton->update();
}

void TPropExplBox::HideControls() {
  if (current_index_ < 0) return;
  // The row goes, and its property may be gone already: nothing below may read it.
  current_index_ = -1;
  // Closes an open value list without accepting it.
  ListButton->CloseUp(false);
  // A hidden widget hands the focus on; the box keeps it instead.
  if (Selection->isAncestorOf(QApplication::focusWidget()) ||
      QApplication::focusWidget() == Selection) {
    // Marks the move so focusInEvent doesn't select row 0 and pass the focus on again.
    refocusing_ = true;
    setFocus(Qt::OtherFocusReason);
    refocusing_ = false;
  }
  Selection->hide();
  viewport()->update(Selection->geometry());
}

void TPropExplBox::UpdateScrollRange() {
  QScrollBar* bar = verticalScrollBar();
  const int rows = VisibleRows();
  bar->setPageStep(rows);
  bar->setSingleStep(1);
  // Stops when the last row reaches the bottom: 25 rows with 10 visible give a range of 0..15.
  bar->setRange(0, std::max(0, GetCount() - rows));
}

int TPropExplBox::VisibleRows() const {
  // At least one row, even for a viewport shorter than a row.
  return std::max(1, viewport()->height() / std::max(1, item_height_));
}

void TPropExplBox::MakeVisible(int index) {
  if (index < 0) return;
  const int top = TopIndex();
  const int rows = VisibleRows();
  // Scrolls as little as needed: with top 0, 10 rows visible and index 12, the top becomes 3.
  if (index < top) {
    SetTopIndex(index);
  } else if (index >= top + rows) {
    SetTopIndex(index - rows + 1);
  }
}

int TPropExplBox::RowAt(int y) const {
  // Integer division truncates toward zero, so y from -18 to 18 all give the top row; the result
  // may lie outside the rows, and SelectItem clamps it.
  return TopIndex() + y / item_height_;
}

int TPropExplBox::PageRows() const {
  // One row fewer than fit: a 200-pixel viewport with 19-pixel rows pages by 9.
  return viewport()->height() / item_height_ - 1;
}

void TPropExplBox::MoveBy(int rows) {
  // The modified value is committed first; if that fails the selection stays.
  if (SetPropValue(true, true)) SelectItem(current_index_ + rows);
}

// --- painting ---

void TPropExplBox::DrawPropItem(QPainter& painter, const QRect& rect, const TPropItem* item,
                                bool selected) const {
  const QColor window = palette().color(QPalette::Base);
  const QColor text = palette().color(QPalette::Text);
  if (!item) {
    painter.fillRect(rect, window);
    return;
  }
  // The bottom grid line and the divider use the button colour; the divider sits at x middle_.
  const int bottom = rect.top() + rect.height();  // first pixel line below the row
  const QRect name_rect(rect.left(), rect.top(), middle_, rect.height() - 1);
  painter.setPen(palette().color(QPalette::Button));
  painter.drawLine(rect.left(), bottom - 1, rect.left() + rect.width() - 1, bottom - 1);
  painter.drawLine(rect.left() + middle_, rect.top(), rect.left() + middle_, bottom - 1);

  // Painting shows no error boxes: what cannot be read now is shown as no attributes and as the
  // text of a value that cannot be shown.
  TEPropertyAttributes attributes;
  std::string name;
  try {
    attributes = item->GetAttributes();
    name = item->GetName();
  } catch (const std::exception&) {
    name = kUnreadable;
  }
  QFont name_font = font();
  name_font.setBold(!attributes.Contains(paEditable));
  // The indent is measured with the normal font, so bold and plain names indent alike.
  const QFontMetrics metrics(font());
  const int p = metrics.horizontalAdvance('+') + 1;
  painter.fillRect(name_rect, window);
  painter.save();
  painter.setClipRect(name_rect);
  painter.setFont(name_font);
  painter.setPen(text);
  // Each level indents by the width of '+' plus 1, after a column for the sign. With p 8 on level
  // 2, the sign is at 18 and the name at 26.
  const int name_x = rect.left() + item->Level * p + 2 + p;
  painter.drawText(QRect(name_x, rect.top() + 1, std::max(0, name_rect.right() - name_x + 1),
                         name_rect.height() - 1),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Q(name));
  painter.setFont(font());
  if (attributes.Contains(paSubProperties)) {
    painter.drawText(
        QRect(rect.left() + item->Level * p + 2, rect.top() + 1, p, name_rect.height()),
        Qt::AlignLeft | Qt::AlignTop, item->Expanded ? "-" : "+");
  }
  painter.restore();

  // The value starts one pixel right of the divider and ends above the bottom grid line.
  const QRect value_rect(QPoint(name_rect.right() + 2, rect.top()),
                         QPoint(rect.right(), bottom - 2));
  painter.fillRect(value_rect, window);
  // The selected row's value is left to the editor and is not read here.
  if (selected) return;
  std::string value;
  try {
    value = item->GetValue();
  } catch (const std::exception&) {
    value = kUnreadable;
  }
  painter.save();
  painter.setClipRect(value_rect);
  painter.setPen(text);
  painter.setFont(font());
  painter.drawText(value_rect.adjusted(2, 1, 0, 0),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Q(value));
  painter.restore();
}

void TPropExplBox::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const int width = viewport()->width();
  const int height = viewport()->height();
  int y = 0;
  // Paints from the top row until the viewport is full or the rows run out; the rest is filled
  // with the base colour.
  for (int row = TopIndex(); row < GetCount() && y < height; ++row, y += item_height_) {
    DrawPropItem(painter, QRect(0, y, width, item_height_), items_[row].get(), false);
  }
  if (y < height) painter.fillRect(QRect(0, y, width, height - y), palette().color(QPalette::Base));
  if (track_mode_ == tmResize) {
    // XOR draws the drag line, and drawing it again over the same pixels would take it off.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(Qt::white);
    painter.drawLine(drag_pos_, 0, drag_pos_, height);
  }
}

// --- size, font and focus ---

void TPropExplBox::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  const int width = viewport()->width();
  // A zero-sized viewport would clamp the divider against meaningless bounds.
  if (width == 0 || viewport()->height() == 0) return;
  item_height_ = QFontMetrics(font()).height() + 3;
  // The first real size puts the divider just left of the middle; later sizes only clamp it.
  if (middle_ == 0) middle_ = width / 2 - 1;
  middle_ = CalcNewMiddle(middle_);
  UpdateScrollRange();
  ResizeControls();
  viewport()->update();
}

bool TPropExplBox::event(QEvent* event) {
  // The window losing the activation cancels a drag, as the system's cancel mode does.
  if (event->type() == QEvent::WindowDeactivate) EndTrack(false);
  return QAbstractScrollArea::event(event);
}

void TPropExplBox::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() != QEvent::FontChange) return;
  // Row height follows the font, so the scroll range and the overlay change with it.
  item_height_ = QFontMetrics(font()).height() + 3;
  UpdateScrollRange();
  ResizeControls();
  viewport()->update();
}

void TPropExplBox::scrollContentsBy(int, int) {
  // The offsets are ignored: the overlay is moved to its row and the whole viewport is repainted.
  ResizeControls();
  viewport()->update();
}

void TPropExplBox::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // Focus put back by HideControls stays on the box.
  if (refocusing_) return;
  Guarded([&] {
    // Entering the box selects row 0 when no row is selected and hands the focus to the value
    // editor.
    if (current_index_ < 0 && GetCount() > 0) SelectItem(0);
    if (current_index_ >= 0) Edit->setFocus(Qt::OtherFocusReason);
  });
}

void TPropExplBox::FocusChanged(QWidget* old_widget, QWidget* now_widget) {
  auto inside = [this](QWidget* widget) {
    return widget && (widget == this || isAncestorOf(widget));
  };
  // The busy indicator taking the focus while a long call runs is no leaving: the value waits.
  if (zde::LongCallRunning()) return;
  // Commits when the focus goes from the box or its children to another widget or to none.
  if (inside(old_widget) && !inside(now_widget)) Guarded([&] { SetPropValue(true, true); });
}

// --- mouse ---

void TPropExplBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  Guarded([&] {
    ListButton->CloseUp(false);
    // If the pending value fails to write, the click does nothing more.
    if (!SetPropValue(true, true)) return;
    const QPoint point = event->position().toPoint();
    if (std::abs(point.x() - middle_) >= kDividerReach) {
      SelectItem(RowAt(point.y()));
      if (current_index_ < 0) return;
      Edit->setFocus(Qt::MouseFocusReason);
      // Recorded so a second press on the editor within the double-click interval counts as a
      // double click there.
      Edit->ClickTime = static_cast<qint64>(event->timestamp());
      if (event->buttons() & Qt::LeftButton) track_mode_ = tmSelect;
    } else {
      // The offset keeps the line where it was grabbed: with middle_ 120 and a press at 118, the
      // offset is 2 and the line stays at 120.
      drag_offset_ = middle_ - point.x();
      drag_pos_ = point.x() + drag_offset_;
      track_mode_ = tmResize;
      viewport()->update();
      Selection->update();
    }
  });
}

void TPropExplBox::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  hit_x_ = point.x();
  if (track_mode_ == tmResize || std::abs(hit_x_ - middle_) < kDividerReach) {
    viewport()->setCursor(Qt::SplitHCursor);
  } else {
    viewport()->unsetCursor();
  }
  Guarded([&] {
    if (track_mode_ == tmSelect) {
      int y = point.y();
      // Above the viewport y becomes one row up, so dragging out of the top selects the row above
      // and scrolls. With top 5 and rows 19 high, y -3 gives row 4; RowAt alone would give 5.
      if (y < 0) y = -item_height_;
      // Below the viewport y becomes the first row after the visible ones: with top 5, height 190
      // and rows 19 high, that is row 15.
      if (y >= viewport()->height()) y = viewport()->height();
      SelectItem(RowAt(y));
    } else if (track_mode_ == tmResize) {
      const int x = CalcNewMiddle(point.x() + drag_offset_);
      if (x != drag_pos_) {
        drag_pos_ = x;
        viewport()->update();
        Selection->update();
      }
    }
  });
}

void TPropExplBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) EndTrack(true);
}

void TPropExplBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  Guarded([&] { AdjustItem(RowAt(event->position().toPoint().y())); });
}

void TPropExplBox::EndTrack(bool accept) {
  if (track_mode_ == tmResize) {
    if (accept) {
      // Only an accepted drag moves the divider; otherwise the line is just erased by the repaint.
      middle_ = drag_pos_;
      ResizeControls();
    }
    viewport()->update();
    Selection->update();
  }
  track_mode_ = tmNone;
}

bool TPropExplBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == verticalScrollBar() && event->type() == QEvent::MouseButtonPress) {
    // A press on the scroll bar closes the value list without accepting it.
    ListButton->CloseUp(false);
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

// --- keys ---

bool TPropExplBox::EditKeyDown(QKeyEvent* event) {
  // Any key ends a drag, whether select or resize, without moving the divider.
  EndTrack(false);
  MakeVisible(current_index_);
  const int key = event->key();
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  // Alt+Down opens the value list; other Alt combinations are left to Qt.
  if (modifiers & Qt::AltModifier) {
    if (key != Qt::Key_Down) return false;
    ListButton->DropDown();
    return true;
  }
  switch (key) {
    case Qt::Key_Up:
      MoveBy(-1);
      return true;
    case Qt::Key_Down:
      MoveBy(1);
      return true;
    case Qt::Key_PageDown:
      MoveBy(PageRows());
      return true;
    case Qt::Key_PageUp:
      MoveBy(-PageRows());
      return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      // Plain Tab is left for EditKeyPress; only Ctrl+Tab leaves the box.
      if (!(modifiers & Qt::ControlModifier)) return false;
      FocusNextAfterBox();
      return true;
    default:
      return false;
  }
}

bool TPropExplBox::EditKeyPress(QKeyEvent* event) {
  EndTrack(false);
  const int key = event->key();
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
    // Tab switches to navigation mode on the overlay.
    Selection->setFocus(Qt::TabFocusReason);
  } else if (IsEnter(key) && (event->modifiers() & Qt::ControlModifier)) {
    EditDblClick();
  } else if (IsEnter(key)) {
    // Enter writes the text and reloads it, so the editor shows the property's own text.
    if (SetPropValue(false, true)) GetPropValue();
  } else if (key == Qt::Key_Escape) {
    // Escape puts back the text read when the row was loaded and writes it. That also undoes live
    // updates: with "a" loaded and "ab" applied, "a" is written again.
    Edit->setText(Q(edit_text_));
    SetPropValue(false, true);
    GetPropValue();
  } else {
    return false;
  }
  return true;
}

bool TPropExplBox::SelectionKeyDown(QKeyEvent* event) {
  EndTrack(false);
  MakeVisible(current_index_);
  const int key = event->key();
  if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) &&
      (event->modifiers() & Qt::ControlModifier)) {
    FocusNextAfterBox();
    return true;
  }
  // Only row moves are delegated; they go through EditKeyDown and also clear the typed prefix.
  if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_PageUp &&
      key != Qt::Key_PageDown) {
    return false;
  }
  EditKeyDown(event);
  ClearSelectString();
  return true;
}

bool TPropExplBox::SelectionKeyPress(QKeyEvent* event) {
  EndTrack(false);
  const int key = event->key();
  const QString text = event->text();
  TPropItem* item = GetSelectedItem();
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
    Edit->setFocus(Qt::TabFocusReason);
  } else if (IsEnter(key)) {
    Edit->setFocus(Qt::OtherFocusReason);
    if (event->modifiers() & Qt::ControlModifier) EditDblClick();
  } else if ((key == Qt::Key_Backspace || key == Qt::Key_Escape) && !select_string_.empty()) {
    if (key == Qt::Key_Escape) {
      ClearSelectString();
    } else {
      const QString prefix = Q(select_string_);
      SetSelectString(prefix.left(prefix.size() - 1).toStdString());
    }
  } else if ((key == Qt::Key_Backspace || key == Qt::Key_Escape) && item && item->Level > 0) {
    // The row before the first sibling is the parent, since rows are ordered with each row's
    // children right after it.
    const int parent = FirstItemInTree() - 1;
    if (!SetPropValue(true, true)) return true;
    SelectItem(parent);
    Selection->PositionCaret();
    // Going up also collapses the parent, which removes the rows just left.
    AdjustItem(parent);
  } else if (key == Qt::Key_Backspace) {
    // On the top level, Backspace jumps to row 0.
    if (SetPropValue(true, true)) SelectItem(0);
  } else if (key == Qt::Key_Escape) {
    Edit->setFocus(Qt::OtherFocusReason);
  } else if (text == ".") {
    if (!item) return true;
    // "." expands the row if needed, then steps to its first child when the following row is
    // deeper.
    if (!item->Expanded) AdjustItem(current_index_);
    TPropItem* next = GetItem(current_index_ + 1);
    if (next && next->Level > item->Level && SetPropValue(true, true)) {
      SelectItem(current_index_ + 1);
      ClearSelectString();
    }
  } else if (text.size() == 1 && text[0].unicode() < 128 &&
             (text[0].isLetterOrNumber() || text[0] == '_')) {
    SetSelectString(select_string_ + text.toStdString());
  } else {
    // Other printable characters are used up here; keys without text go on to Qt.
    return !text.isEmpty();
  }
  return true;
}

void TPropExplBox::FocusNextAfterBox() {
  // Walks forward through the focus chain for both Tab and Backtab, skipping the box's own
  // children, and stops if it comes back to the box.
  for (QWidget* next = nextInFocusChain(); next && next != this; next = next->nextInFocusChain()) {
    if (isAncestorOf(next)) continue;
    if ((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled()) {
      next->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

int TPropExplBox::FirstItemInTree() const {
  if (current_index_ < 0) return -1;
  const int level = items_[current_index_]->Level;
  int index = current_index_;
  while (index > 0 && items_[index - 1]->Level >= level) --index;
  return index;
}

int TPropExplBox::FindItemInTree(const std::string& prefix) const {
  if (current_index_ < 0) return -1;
  const int level = items_[current_index_]->Level;
  const QString wanted = Q(prefix);
  // Looks from the first sibling on and stops at a shallower row, where the parent's children end;
  // deeper rows are skipped.
  for (int i = FirstItemInTree(); i < GetCount(); ++i) {
    if (items_[i]->Level < level) break;
    if (items_[i]->Level != level) continue;
    const QString name = Q(items_[i]->GetName());
    // Compares only the prefix's length: "co" finds "Color".
    if (SameTextLocale(name.left(wanted.size()).toStdString(), prefix)) return i;
  }
  return -1;
}

void TPropExplBox::SetSelectString(const std::string& text) {
  const int index = FindItemInTree(text);
  if (index >= 0) {
    // A failed write keeps the row and the old prefix.
    if (index != current_index_ && !SetPropValue(true, true)) return;
    SelectItem(index);
    // The prefix takes the row's own spelling: typing "co" on "Color" stores "Co". Without a match
    // the prefix stays as it was, so the typed character is dropped.
    select_string_ = Q(items_[index]->GetName()).left(Q(text).size()).toStdString();
  }
  Selection->PositionCaret();
}

void TPropExplBox::ClearSelectString() {
  select_string_.clear();
  Selection->PositionCaret();
}

// --- the value list ---

void TPropExplBox::ListDropDown(bool& can_drop) {
  ListButton->ClearItems();
  TPropItem* item = GetSelectedItem();
  if (!item) {
    can_drop = false;
    return;
  }
  try {
    // Fills the list from the property's display texts; a failure shows the error and keeps the
    // list closed.
    item->GetDisplayTexts([this](const std::string& text) { ListButton->AddItem(Q(text)); });
  } catch (const std::exception& error) {
    can_drop = false;
    ShowError(error);
    return;
  }
  // Preselects the entry equal to the editor's text; indexOf gives -1 when there is none.
  ListButton->SetItemIndex(ListButton->Items().indexOf(Edit->text()));
  // An empty list doesn't open.
  if (ListButton->Items().isEmpty()) can_drop = false;
}

void TPropExplBox::ListAccept() {
  Edit->setText(ListButton->List()->currentItem()->text());
  // The chosen text is written whether or not it was typed, then reloaded as the property's own
  // text.
  SetPropValue(false, true);
  GetPropValue();
  Edit->setFocus(Qt::OtherFocusReason);
}

void TPropExplBox::ListCancel() {
  // Cancelling reloads the property's text and drops the text in the editor.
  GetPropValue();
  Edit->setFocus(Qt::OtherFocusReason);
}
