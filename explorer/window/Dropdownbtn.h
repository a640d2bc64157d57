// TDropDownListButton: a small square button that opens its own pop-up list of strings below (or
// above) itself, lets the user pick an entry with the mouse or the keyboard while the button keeps
// the focus, and reports the choice through events; a click that opens no list is an ordinary
// button click. TPopupListBox is that pop-up list, a frameless top-level tool window.
#pragma once

#include <QListWidget>
#include <QPixmap>
#include <QStringList>
#include <QWidget>
#include <functional>

class TDropDownListButton;

// Which edge of the button the pop-up list lines up with.
enum TDropAlign { daLeft, daRight };

// Asks before the list opens; clearing can_drop keeps it closed.
using TDropDownEvent = std::function<void(TDropDownListButton* sender, bool& can_drop)>;
using TNotifyEvent = std::function<void(TDropDownListButton* sender)>;

// The pop-up list of a TDropDownListButton. It never takes the focus: the button passes it the
// keys while it is open.
class TPopupListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit TPopupListBox(TDropDownListButton* button);

  TDropDownListButton* Button() const { return button_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  // Closes the list: with the chosen entry when the release lies inside the list.
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  TDropDownListButton* button_;  // the button that owns the list
};

class TDropDownListButton : public QWidget {
  Q_OBJECT

 public:
  explicit TDropDownListButton(QWidget* parent = nullptr);
  ~TDropDownListButton() override;

  TPopupListBox* List() const { return list_; }

  // The picture on the button; at first a combo-box arrow.
  const QPixmap& Glyph() const { return glyph_; }
  void SetGlyph(const QPixmap& glyph);
  TDropAlign DropAlign() const { return drop_align_; }
  void SetDropAlign(TDropAlign align) { drop_align_ = align; }
  // The list is made as wide as its widest entry, within MinListWidth ... MaxListWidth.
  bool AutoWidth() const { return auto_width_; }
  void SetAutoWidth(bool auto_width) { auto_width_ = auto_width; }
  int ListWidth() const { return list_width_; }
  // Also switches AutoWidth off.
  void SetListWidth(int width);
  int MaxListWidth() const { return max_list_width_; }
  void SetMaxListWidth(int width) { max_list_width_ = width; }
  int MinListWidth() const { return min_list_width_; }
  void SetMinListWidth(int width) { min_list_width_ = width; }
  // The list's entries.
  QStringList Items() const;
  void SetItems(const QStringList& items);
  void ClearItems();
  void AddItem(const QString& text);
  // The chosen entry of the list, -1 for none.
  int ItemIndex() const;
  void SetItemIndex(int index);
  bool Sorted() const;
  void SetSorted(bool sorted);
  bool Pressed() const { return pressed_; }
  bool Tracking() const { return tracking_; }

  TDropDownEvent OnDropDown;  // before the list opens
  TNotifyEvent OnAccept;      // the list closed with a chosen entry
  TNotifyEvent OnCancel;      // the list closed without one, or the button got the focus
  TNotifyEvent OnClick;       // a click that opened no list

  // Opens the list (unless OnDropDown refuses) and gives the button the focus.
  void DropDown();
  // Closes the list; OnAccept when `accept` and an entry is chosen, otherwise OnCancel.
  void CloseUp(bool accept);
  bool GetDropped() const;
  // Closes an open list without accepting; otherwise drops it, and when no list opened, OnClick.
  void Click();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  // Closes an open list through OnCancel when the user presses the mouse anywhere but on the
  // button or its list, or when the application loses the activation.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void LoadComboGlyph();
  // Ends the mouse tracking of a press on the button; true when the button was pressed.
  bool EndTracking();
  void SetPressed(bool pressed);

  TPopupListBox* list_;  // owned: the pop-up list
  QPixmap glyph_;        // shown centred on the button
  TDropAlign drop_align_ = daLeft;
  bool auto_width_ = false;
  int list_width_ = 100;    // width of the list when it opens
  int max_list_width_ = 0;  // upper bound of AutoWidth
  int min_list_width_ = 0;  // lower bound of AutoWidth
  bool pressed_ = false;    // drawn sunken
  bool tracking_ = false;   // the mouse was pressed on the button and is followed
  bool filtering_ = false;  // the application event filter is installed
};
