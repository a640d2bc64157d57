// TPropExplBox: the property inspector, a two-column list of the properties of an explore object
// (names on the left, values on the right, a movable divider between them) that draws the rows,
// selects, navigates by typed name prefixes, edits the value of the current row in place, stores
// it back into the property, drops down its value list and opens its editor. TPropItem is one row,
// TPropSelection the overlay that lies over the current row and holds the value editor TPropEdit
// and the drop-down button. The box keeps no copies of names or values: each row asks its property
// whenever it is painted.
#pragma once

#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QPixmap>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "explorer/model/Propdefs.h"
#include "explorer/window/Dropdownbtn.h"

class TPropExplBox;

// What the current row's button does.
enum TPropEditor {
  peNone,    // no button
  peValues,  // a value list: drop-down arrow
  peEditor,  // an editor dialog: three dots
};

// What a held mouse button does.
enum TTrackMode {
  tmNone,
  tmSelect,  // the left button is held after a click on a row
  tmResize,  // the divider is being dragged
};

// One row of the inspector. It points at its property and never outlives it: the owner of the box
// resets the box whenever the shown object or its properties change.
class TPropItem {
 public:
  TPropItem(TEProperty* property, bool raw, int level);

  TEProperty* Property;  // shown, not owned
  int Level;             // indentation, 0 for top-level rows
  bool Raw;              // shows the internal name and raw value as well
  bool Expanded;         // the row's sub-properties are shown

  // The title; with Raw: Name "->" "Title".
  std::string GetName() const;
  // The display text; with Raw: the raw value "->" "display text".
  std::string GetValue() const;
  // The text that the value editor edits: the display text, also for a raw row.
  std::string GetEditText() const;
  void SetValue(const std::string& text);
  TEPropertyAttributes GetAttributes() const;
  int GetDisplayLimit() const;
  TPropEditor GetEditorType() const;
  bool GetIsExpandable() const;
  // Opens the property's editor, or steps a value list to its next value.
  void Edit();
  void GetDisplayTexts(const TGetStrProc& procedure);
};

// The overlay over the current row: paints the row's name, holds the value editor and the button,
// and has the focus in navigation mode, where it shows a caret after the typed name prefix.
class TPropSelection : public QWidget {
  Q_OBJECT

 public:
  explicit TPropSelection(TPropExplBox* box);

  // Where the caret stands in navigation mode.
  QPoint CaretPos() const { return caret_pos_; }
  void PositionCaret();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // Presses and moves on the overlay are the box's: the overlay only lies over the row.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  TPropExplBox* box_;   // the box it belongs to
  QPoint caret_pos_;    // top of the caret
  bool caret_ = false;  // the caret is shown (navigation mode)
};

// The in-place editor of the current row's value. A press that follows the press that selected
// the row within the double-click time counts as a double click.
class TPropEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TPropEdit(TPropExplBox* box, QWidget* parent);

  qint64 ClickTime = 0;  // time of the press that selected the row; 0: none

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  TPropExplBox* box_;  // the box it belongs to
};

// The box the window fills with AddProperty between BeginUpdate and EndUpdate, and empties with
// Reset whenever the shown object or its properties change.
//   1. CurrentIndex is -1 or a row; the overlay is shown exactly while a row is current, and a row
//      stops being current before it (or its property) goes.
//   2. Errors of the properties never leave an event handler: they are shown in a message box;
//      painting shows none and paints an unreadable text as "????".
//   3. A value is written only when the text differs from the one the property took last.
// Focus modes: value mode (Edit has the focus) and navigation mode (Selection has it); Tab
// switches between them. Mouse tracking:
//   | TrackMode | begins                          | ends                                  |
//   | tmSelect  | press on a row                  | release, a key, a cancel (EndTrack)   |
//   | tmResize  | press within 3 pixels of Middle | release moves the divider; a key or a |
//   |           |                                 | cancel leaves it (EndTrack(false))    |
class TPropExplBox : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TPropExplBox(QWidget* parent = nullptr);
  ~TPropExplBox() override;

  TPropSelection* Selection;         // overlay over the current row
  TPropEdit* Edit;                   // value editor, inside Selection
  TDropDownListButton* ListButton;   // value list or editor button, inside Selection
  TEPropertyEvent OnSelectProperty;  // the current row changed to this property

  // Adds a row at the insertion point (the end, or below a row just expanded).
  void AddProperty(TEProperty* property, bool raw);
  void InsertItem(int index, TEProperty* property, bool raw, int level);
  void DeleteItem(int index);
  // Empties the box.
  void Reset();
  // Redrawing stops until the matching EndUpdate, which repaints the whole box.
  void BeginUpdate();
  void EndUpdate();

  int GetCount() const { return static_cast<int>(items_.size()); }
  // nullptr for an index out of range.
  TPropItem* GetItem(int index) const;
  TPropItem* GetSelectedItem() const { return GetItem(current_index_); }
  int TopIndex() const;
  void SetTopIndex(int index);
  // The first row whose shown name equals `name` ignoring case, or -1.
  int FindItem(const std::string& name) const;
  int CurrentIndex() const { return current_index_; }
  // Makes the row current (clamped to the rows); the current row's value is reloaded.
  void SelectItem(int index);
  int Middle() const { return middle_; }
  void SetMiddle(int x);
  int ItemHeight() const { return item_height_; }
  bool HasEditor() const { return has_editor_; }
  TTrackMode TrackMode() const { return track_mode_; }
  int DragPos() const { return drag_pos_; }
  const std::string& SelectString() const { return select_string_; }
  const std::string& EditText() const { return edit_text_; }
  const QPixmap& ArrowGlyph() const { return arrow_glyph_; }
  const QPixmap& DotsGlyph() const { return dots_glyph_; }

  // Expands or collapses a row that has sub-properties.
  void AdjustItem(int index);
  // Loads the current row's value into Edit.
  void GetPropValue();
  // Stores Edit's text into the current row's property. With handle_error an error is shown,
  // the property's value is put back into Edit and the result is false; without, it goes on.
  bool SetPropValue(bool only_if_modified, bool handle_error);
  // The divider position that x is held to.
  int CalcNewMiddle(int x) const;

  // Keys and characters of value mode (Edit) and of navigation mode (Selection); true when used.
  bool EditKeyDown(QKeyEvent* event);
  bool EditKeyPress(QKeyEvent* event);
  bool SelectionKeyDown(QKeyEvent* event);
  bool SelectionKeyPress(QKeyEvent* event);
  // Opens the current row's editor and reloads the value.
  void EditDblClick();
  // Ends a mouse drag; a divider drag moves the divider only when accepted.
  void EndTrack(bool accept);

  // Paints one row; `selected` paints the row under the overlay (the value is left to Edit).
  void DrawPropItem(QPainter& painter, const QRect& rect, const TPropItem* item,
                    bool selected) const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  friend class TPropSelection;
  friend class TPropEdit;

  void ResizeControls();
  void ShowControls();
  // The current row goes away: no row is current, the overlay is hidden.
  void HideControls();
  void UpdateScrollRange();
  // Full rows that fit into the client area (at least 1).
  int VisibleRows() const;
  void MakeVisible(int index);
  int RowAt(int y) const;
  // Stores the pending edit, then moves the current row by `rows`.
  void MoveBy(int rows);
  int PageRows() const;
  void FocusNextAfterBox();
  int FirstItemInTree() const;
  int FindItemInTree(const std::string& prefix) const;
  void SetSelectString(const std::string& text);
  void ClearSelectString();
  void ListDropDown(bool& can_drop);
  void ListAccept();
  void ListCancel();
  void FocusChanged(QWidget* old_widget, QWidget* now_widget);
  // Shows the error that is being handled in a message box (nothing for a silent abort).
  void ShowError(const std::exception& error);
  // Runs `work`; an error it raises is shown instead of leaving the event handler.
  template <class F>
  void Guarded(F&& work);

  std::vector<std::unique_ptr<TPropItem>> items_;  // the rows
  QPixmap arrow_glyph_;                            // button picture of peValues rows
  QPixmap dots_glyph_;                             // button picture of peEditor rows
  int item_height_ = 0;                            // height of a row in pixels
  int middle_ = 0;                                 // x of the divider in client coordinates
  int current_index_ = -1;                         // the current row, -1 for none
  bool has_editor_ = false;                        // the current row shows ListButton
  bool updating_ = false;                          // the box writes Edit or a property itself
  bool refocusing_ = false;  // the box takes the focus back from the hidden overlay
  int update_count_ = 0;     // BeginUpdate calls not yet ended
  TTrackMode track_mode_ = tmNone;
  int insert_index_ = 0;       // where AddProperty inserts the next row
  int insert_level_ = 0;       // at which level
  int hit_x_ = 0;              // x of the last mouse position over the rows (cursor shape)
  int drag_pos_ = 0;           // x of the divider line while it is dragged
  int drag_offset_ = 0;        // Middle minus the mouse x at the press
  std::string select_string_;  // name prefix typed in navigation mode
  std::string edit_text_;      // the value text as loaded into Edit (for Esc)
  std::string applied_text_;   // the text the property took last: loaded or written since
};
