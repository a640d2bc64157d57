/*
 * The button owns a TPopupListBox that is shown as a separate tool-tip window and is never
 * activated, so the button keeps the keyboard focus and forwards keys to the list. DropDown sizes
 * the list and places it under or above the button, installs an application-wide event filter and
 * focuses the button. CloseUp hides the list, removes the filter and fires OnAccept or OnCancel. A
 * left press on the button opens the list and tracks the drag; dragging into the list hands the
 * press over, and the list's release then closes it. filtering_ keeps filter install and removal
 * paired.
 */
#include "explorer/window/Dropdownbtn.h"

#include <qdrawutil.h>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QWindow>
#include <algorithm>

namespace {

constexpr int kMaxRows = 8;  // rows the list shows before it scrolls

// The arrow of a combo box, drawn in the button text colour of `palette`.
QPixmap ComboArrow(const QPalette& palette) {
  QPixmap arrow(7, 4);
  arrow.fill(Qt::transparent);
  QPainter painter(&arrow);
  painter.setPen(palette.color(QPalette::ButtonText));
  // Each row is a line from x=row to x=6-row: 7, 5, 3 and 1 pixels, a downward triangle.
  for (int row = 0; row < 4; ++row) painter.drawLine(row, row, 6 - row, row);
  return arrow;
}

}  // namespace

// --- TPopupListBox ---

TPopupListBox::TPopupListBox(TDropDownListButton* button) : QListWidget(button), button_(button) {
  setObjectName("List");
  // A tool-tip window is never activated: the window of the button stays the active one.
  setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                 Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  setSpacing(0);
  setUniformItemSizes(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Sorting is on by default, so added entries take sorted places and Items() returns them sorted,
  // not in the order they were added.
  setSortingEnabled(true);
  hide();
}

void TPopupListBox::mousePressEvent(QMouseEvent* event) {
  QListWidget::mousePressEvent(event);
  // The grab makes the release come back here even outside the viewport, so a drag ending
  // elsewhere still closes the list.
  if (event->button() == Qt::LeftButton) viewport()->grabMouse();
}

void TPopupListBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QListWidget::mouseReleaseEvent(event);
    return;
  }
  if (QWidget::mouseGrabber() == viewport()) viewport()->releaseMouse();
  const QPoint point = event->position().toPoint();
  const bool inside = viewport()->rect().contains(point);
  if (inside) {
    // A release on empty space keeps the previous current entry; CloseUp accepts only when one is
    // current.
    if (QListWidgetItem* item = itemAt(point)) setCurrentItem(item);
  }
  button_->CloseUp(inside);
}

// --- TDropDownListButton ---

TDropDownListButton::TDropDownListButton(QWidget* parent)
    : QWidget(parent), list_(new TPopupListBox(this)) {
  setObjectName("ListButton");
  resize(17, 17);
  setAutoFillBackground(false);
  // The button takes the focus only when its list opens, so that a click that opens no list
  // leaves the focus where it is.
  setFocusPolicy(Qt::NoFocus);
  LoadComboGlyph();
}

TDropDownListButton::~TDropDownListButton() {
  // The application filter must not outlive this object.
  if (filtering_) qApp->removeEventFilter(this);
}

void TDropDownListButton::SetGlyph(const QPixmap& glyph) {
  glyph_ = glyph;
  update();
}

void TDropDownListButton::SetListWidth(int width) {
  list_width_ = width;
  // Without this, DropDown's automatic width would overwrite the width set here.
  auto_width_ = false;
}

QStringList TDropDownListButton::Items() const {
  QStringList items;
  for (int i = 0; i < list_->count(); ++i) items.append(list_->item(i)->text());
  return items;
}

void TDropDownListButton::SetItems(const QStringList& items) {
  ClearItems();
  for (const QString& text : items) AddItem(text);
}

void TDropDownListButton::ClearItems() {
  list_->clear();
}

void TDropDownListButton::AddItem(const QString& text) {
  list_->addItem(text);
}

int TDropDownListButton::ItemIndex() const {
  return list_->currentRow();
}

void TDropDownListButton::SetItemIndex(int index) {
  // Any out-of-range index, -1 included, clears both current row and selection, so ItemIndex then
  // returns -1.
  if (index < 0 || index >= list_->count()) {
    list_->setCurrentRow(-1);
    list_->clearSelection();
  } else {
    list_->setCurrentRow(index);
  }
}

bool TDropDownListButton::Sorted() const {
  return list_->isSortingEnabled();
}

void TDropDownListButton::SetSorted(bool sorted) {
  list_->setSortingEnabled(sorted);
}

bool TDropDownListButton::GetDropped() const {
  return list_->isVisible();
}

void TDropDownListButton::DropDown() {
  if (GetDropped()) return;
  bool can_drop = true;
  if (OnDropDown) OnDropDown(this, can_drop);
  if (!can_drop) return;
  list_->setFont(font());
  const QFontMetrics metrics(font());
  const int count = list_->count();
  // 0 entries still give 1 row; 20 entries give 8 rows and a scroll bar.
  const int rows = std::clamp(count, 1, kMaxRows);
  if (auto_width_) {
    // The list starts at min_list_width_ and widens to the widest text plus 5 px, plus the scroll
    // bar when over kMaxRows, each entry capped at max_list_width_: with min 50, max 200 and
    // widest text 120, the width is 125.
    int extra = 5;
    if (count > kMaxRows) extra += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    list_width_ = min_list_width_;
    for (int i = 0; i < count; ++i) {
      const int width =
          std::min(metrics.horizontalAdvance(list_->item(i)->text()) + extra, max_list_width_);
      list_width_ = std::max(list_width_, width);
    }
  }
  const int row_height = metrics.height();
  // Fixed row heights make list_height below exact.
  for (int i = 0; i < count; ++i) list_->item(i)->setSizeHint(QSize(0, row_height));
  // Plus 2 for the one-pixel box frame top and bottom: 8 rows of 16 px give 130.
  const int list_height = row_height * rows + 2;
  const QPoint origin = mapToGlobal(QPoint(0, 0));
  const QRect screen_area = screen()->geometry();
  int top = origin.y() + height() - 1;
  // The list overlaps the button's edge by one pixel. For a 17-px button at y=1000, a 130-px list
  // and screen bottom 1079, top 1016 ends at 1146, past 1080, so the list flips to 871.
  if (top + list_height > screen_area.bottom() + 1) top = origin.y() - list_height + 1;
  int left = origin.x();
  // Right edges line up: a 125-px list over a 17-px button starts 108 px further left.
  if (drop_align_ == daRight) left -= list_width_ - width();
  list_->setGeometry(left, top, list_width_, list_height);
  list_->show();
  if (list_->currentItem()) list_->scrollToItem(list_->currentItem());
  if (!filtering_) {
    qApp->installEventFilter(this);
    filtering_ = true;
  }
  // Focus comes after show, so focusInEvent sees the list open and fires no OnCancel.
  setFocus(Qt::OtherFocusReason);
}

void TDropDownListButton::CloseUp(bool accept) {
  if (!GetDropped()) return;
  // Hidden before the callbacks, so they see GetDropped() false.
  list_->hide();
  if (filtering_) {
    qApp->removeEventFilter(this);
    filtering_ = false;
  }
  if (accept && ItemIndex() >= 0) {
    if (OnAccept) OnAccept(this);
  } else if (OnCancel) {
    OnCancel(this);
  }
}

void TDropDownListButton::Click() {
  if (GetDropped()) {
    CloseUp(false);
    return;
  }
  DropDown();
  // OnClick fires when the list stays closed, as when OnDropDown cleared can_drop.
  if (!GetDropped() && OnClick) OnClick(this);
}

void TDropDownListButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QBrush face = palette().brush(QPalette::Button);
  if (pressed_) {
    painter.fillRect(rect(), face);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  } else {
    qDrawWinButton(&painter, rect(), palette(), false, &face);
  }
  if (glyph_.isNull()) return;
  const QSize glyph_size = glyph_.deviceIndependentSize().toSize();
  QPoint at((width() - glyph_size.width()) / 2, (height() - glyph_size.height()) / 2);
  // The glyph shifts one pixel down and right when sunken.
  if (pressed_) at += QPoint(1, 1);
  painter.drawPixmap(at, glyph_);
}

void TDropDownListButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  if (GetDropped()) {
    CloseUp(false);
    return;
  }
  DropDown();
  // Tracking starts even when DropDown was refused; the release then comes to Click.
  if ((event->buttons() & Qt::LeftButton) && rect().contains(event->position().toPoint())) {
    tracking_ = true;
    SetPressed(true);
  }
}

void TDropDownListButton::mouseMoveEvent(QMouseEvent* event) {
  if (!tracking_) return;
  const QPoint point = event->position().toPoint();
  const bool inside = rect().contains(point);
  SetPressed(inside);
  if (inside || !GetDropped()) return;
  const QPoint global = mapToGlobal(point);
  // List geometry is in global coordinates, since the list is a top-level window.
  if (!list_->geometry().contains(global)) return;
  // The press goes on in the list: this button lets go, the list takes the mouse as though it
  // had been pressed there, so that the release over an entry chooses it.
  EndTracking();
  QWidget* viewport = list_->viewport();
  const QPointF at = viewport->mapFromGlobal(event->globalPosition());
  QMouseEvent press(QEvent::MouseButtonPress, at, event->globalPosition(), Qt::LeftButton,
                    Qt::LeftButton, event->modifiers());
  // The synthetic press reaches TPopupListBox::mousePressEvent, which grabs the mouse, so further
  // moves and the release go to the list.
  QApplication::sendEvent(viewport, &press);
}

void TDropDownListButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !tracking_) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  // Over the button with the list still closed, Click tries DropDown again and falls back to
  // OnClick; an open list stays open.
  if (EndTracking() && !GetDropped()) Click();
}

bool TDropDownListButton::EndTracking() {
  const bool was_pressed = pressed_;
  tracking_ = false;
  SetPressed(false);
  return was_pressed;
}

void TDropDownListButton::SetPressed(bool pressed) {
  if (pressed == pressed_) return;
  pressed_ = pressed;
  update();
}

bool TDropDownListButton::event(QEvent* event) {
  // While the list is open every key goes to it, Tab included.
  if (event->type() == QEvent::KeyPress && GetDropped()) {
    // Sent here before QWidget::event can use Tab for focus navigation.
    keyPressEvent(static_cast<QKeyEvent*>(event));
    return true;
  }
  return QWidget::event(event);
}

void TDropDownListButton::keyPressEvent(QKeyEvent* event) {
  if (!GetDropped()) {
    QWidget::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      CloseUp(true);
      break;
    case Qt::Key_Escape:
      CloseUp(false);
      break;
    default:
      // Arrows, paging and other keys move the list's current entry.
      QApplication::sendEvent(list_, event);
      break;
  }
  event->accept();
}

void TDropDownListButton::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // Gaining focus with no list open counts as a cancel.
  if (!GetDropped() && OnCancel) OnCancel(this);
}

void TDropDownListButton::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  if (!GetDropped()) return;
  // Losing focus closes silently: neither OnAccept nor OnCancel fires, unlike CloseUp.
  list_->hide();
  if (filtering_) {
    qApp->removeEventFilter(this);
    filtering_ = false;
  }
}

void TDropDownListButton::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Replaces any glyph from SetGlyph with an arrow in the new button text colour.
  if (event->type() == QEvent::PaletteChange) LoadComboGlyph();
}

bool TDropDownListButton::eventFilter(QObject* watched, QEvent* event) {
  if (!GetDropped()) return false;
  if (event->type() == QEvent::ApplicationDeactivate) {
    CloseUp(false);
  } else if (event->type() == QEvent::MouseButtonPress ||
             event->type() == QEvent::MouseButtonDblClick ||
             event->type() == QEvent::NonClientAreaMouseButtonPress) {
    // A press reaches the window before the widget under it, and before the focus moves: the
    // list closes first, as the system's cancel mode does.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (auto* window = qobject_cast<QWindow*>(watched)) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // A press that reaches a window first is traced to the widget under the pointer; none and
      // not the list's window means outside, so the list closes.
      widget = QApplication::widgetAt(mouse->globalPosition().toPoint());
      if (!widget && window != list_->windowHandle()) CloseUp(false);
    }
    // Presses on the button are left to mousePressEvent, and presses on the list to the list's
    // handlers.
    if (widget && widget != this && widget != list_ && !list_->isAncestorOf(widget)) {
      CloseUp(false);
    }
  }
  // Every event passes on; the filter only watches.
  return false;
}

void TDropDownListButton::LoadComboGlyph() {
  SetGlyph(ComboArrow(palette()));
}
