// The drop-down list button on the offscreen platform: where and how large its list opens, the
// keys and the mouse that choose an entry, and the ways the list closes without one.
#include "explorer/window/Dropdownbtn.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <memory>

#include "tests/explorer/window/OffscreenApp.h"

namespace {

// Puts the button at (100, 20) in a 300×200 host, with a line edit below it. Focus and presses can
// then move away from the button. The handlers count calls and record what was accepted, so each
// test checks which callback fired and how often.
class DropDownListButton : public ::testing::Test {
 protected:
  void SetUp() override {
    RequireApplication();
    host_ = std::make_unique<QWidget>();
    host_->resize(300, 200);
    button_ = new TDropDownListButton(host_.get());
    button_->move(100, 20);
    other_ = new QLineEdit(host_.get());
    other_->move(10, 100);
    // The list is refilled from `entries_` and `chosen_` every time it drops, so a test sets those
    // before `DropDown`. `can_drop = allow_` decides whether it opens at all; with `allow_` false,
    // a press counts as an `OnClick` instead.
    button_->OnDropDown = [this](TDropDownListButton* sender, bool& can_drop) {
      ++drops_;
      can_drop = allow_;
      sender->SetItems(entries_);
      sender->SetItemIndex(chosen_);
    };
    // Records the text at `ItemIndex`. `QStringList::value` gives an empty string for an index out
    // of range, such as -1.
    button_->OnAccept = [this](TDropDownListButton* sender) {
      accepted_.push_back(sender->Items().value(sender->ItemIndex()).toStdString());
    };
    button_->OnCancel = [this](TDropDownListButton*) { ++cancels_; };
    button_->OnClick = [this](TDropDownListButton*) { ++clicks_; };
    // The focus starts on the line edit, not the button. Later tests rely on this: gaining the
    // focus raises `OnCancel`, and the focus moving away closes the list.
    ShowActive(host_.get());
    other_->setFocus();
  }

  // Pads the number to two digits ("entry 00", "entry 07", "entry 19"), so the list's sorting
  // keeps the numeric order.
  static QStringList Entries(int count) {
    QStringList entries;
    for (int i = 0; i < count; ++i) entries << QString("entry %1").arg(i, 2, 10, QChar('0'));
    return entries;
  }

  // A list row is expected to be one line of the button's font. A list of n rows is then n ×
  // `RowHeight()` + 2 high.
  int RowHeight() const { return QFontMetrics(button_->font()).height(); }

  // Sends a mouse event of `type` at `point` of `widget`.
  static void Mouse(QWidget* widget, QEvent::Type type, const QPoint& point,
                    Qt::MouseButtons buttons) {
    // Sent with `sendEvent` straight to `widget`, so the button's state can be read right after
    // the call. The changed button is always left; `buttons` is what is held.
    QMouseEvent event(type, QPointF(point), QPointF(widget->mapToGlobal(point)), Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }

  std::unique_ptr<QWidget> host_;
  TDropDownListButton* button_ = nullptr;
  QLineEdit* other_ = nullptr;
  // Deliberately unsorted: the open list shows alpha, beta, gamma. `chosen_` = -1 means no entry
  // is chosen.
  QStringList entries_ = {"beta", "alpha", "gamma"};
  int chosen_ = -1;
  bool allow_ = true;
  int drops_ = 0;
  int cancels_ = 0;
  int clicks_ = 0;
  std::vector<std::string> accepted_;
};

TEST_F(DropDownListButton, StartsAsASmallSquareWithTheComboArrow) {
  EXPECT_EQ(button_->size(), QSize(17, 17));
  EXPECT_FALSE(button_->Glyph().isNull());
  EXPECT_EQ(button_->ListWidth(), 100);
  EXPECT_FALSE(button_->AutoWidth());
  EXPECT_FALSE(button_->GetDropped());
}

TEST_F(DropDownListButton, TheListShowsOneRowPerEntryUpToEightAndScrollsBeyond) {
  const struct {
    int entries;
    int rows;
    bool scrolls;
  } cases[] = {{0, 1, false}, {3, 3, false}, {8, 8, false}, {20, 8, true}};
  for (const auto& c : cases) {
    entries_ = Entries(c.entries);
    button_->DropDown();
    ASSERT_TRUE(button_->GetDropped()) << c.entries;
    QApplication::processEvents();
    EXPECT_EQ(button_->List()->height(), RowHeight() * c.rows + 2) << c.entries;
    EXPECT_EQ(button_->List()->verticalScrollBar()->maximum() > 0, c.scrolls) << c.entries;
    button_->CloseUp(false);
  }
}

TEST_F(DropDownListButton, TheListOpensBelowOrAboveAndLinesUpWithTheChosenEdge) {
  const int screen_height = button_->screen()->geometry().height();
  const struct {
    int window_y;
    TDropAlign align;
    bool below;
  } cases[] = {{0, daLeft, true},
               {0, daRight, true},
               {screen_height - 60, daLeft, false},
               {screen_height - 60, daRight, false}};
  entries_ = Entries(5);
  for (const auto& c : cases) {
    host_->move(50, c.window_y);
    QApplication::processEvents();
    button_->SetDropAlign(c.align);
    button_->SetListWidth(120);
    button_->DropDown();
    const QPoint origin = button_->mapToGlobal(QPoint(0, 0));
    const QRect list = button_->List()->geometry();
    const int height = RowHeight() * 5 + 2;
    EXPECT_EQ(list.height(), height);
    EXPECT_EQ(list.width(), 120);
    // Below, the list's top overlaps the 17-pixel button's last row by one pixel. Above, its
    // bottom overlaps the button's first row. For example, with origin y = 40 and height 77, the
    // list's top is 56 below and -36 above.
    EXPECT_EQ(list.top(), c.below ? origin.y() + 17 - 1 : origin.y() - height + 1) << c.window_y;
    if (c.align == daLeft) {
      EXPECT_EQ(list.left(), origin.x());
    } else {
      // `QRect::right()` is inclusive, so right alignment means `origin.x() + width - 1`.
      EXPECT_EQ(list.right(), origin.x() + button_->width() - 1);
    }
    button_->CloseUp(false);
  }
}

TEST_F(DropDownListButton, AutoWidthKeepsTheListBetweenItsBounds) {
  const QFontMetrics metrics(button_->font());
  const struct {
    QStringList entries;
    int expected;
  } cases[] = {
      {{"a", "b"}, 60},
      {{"a", "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"}, 150},
      {{"wwwwwwww"}, std::clamp(metrics.horizontalAdvance("wwwwwwww") + 5, 60, 150)},
  };
  for (const auto& c : cases) {
    button_->SetAutoWidth(true);
    button_->SetMinListWidth(60);
    button_->SetMaxListWidth(150);
    entries_ = c.entries;
    button_->DropDown();
    EXPECT_EQ(button_->ListWidth(), c.expected) << c.entries.join(",").toStdString();
    EXPECT_EQ(button_->List()->width(), c.expected);
    button_->CloseUp(false);
  }
  // Setting a fixed width turns auto width off, so the next drop uses 90 whatever the entries are.
  button_->SetListWidth(90);
  EXPECT_FALSE(button_->AutoWidth());
  entries_ = Entries(2);
  button_->DropDown();
  EXPECT_EQ(button_->List()->width(), 90);
}

TEST_F(DropDownListButton, KeysMoveInTheOpenListAndEnterChoosesWhileTheButtonKeepsTheFocus) {
  // Index 0 is "alpha" once sorted. Down moves to 1, "beta". The keys go to the button itself,
  // which keeps the focus while the list is open.
  chosen_ = 0;
  button_->DropDown();
  EXPECT_TRUE(button_->hasFocus());
  EXPECT_EQ(cancels_, 0);
  // The list is sorted: alpha, beta, gamma.
  EXPECT_EQ(button_->Items(), QStringList({"alpha", "beta", "gamma"}));
  QTest::keyClick(button_, Qt::Key_Down);
  EXPECT_EQ(button_->ItemIndex(), 1);
  QTest::keyClick(button_, Qt::Key_Return);
  EXPECT_FALSE(button_->GetDropped());
  EXPECT_EQ(accepted_, std::vector<std::string>{"beta"});
  EXPECT_EQ(cancels_, 0);
}

TEST_F(DropDownListButton, EnterWithNoEntryChosenAndEscapeCloseThroughOnCancel) {
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    // Return with no entry chosen (-1) cancels. Escape cancels even with entry 2 chosen. Each pass
    // resets `cancels_` so it must end at exactly 1.
    chosen_ = key == Qt::Key_Return ? -1 : 2;
    cancels_ = 0;
    button_->DropDown();
    QTest::keyClick(button_, key);
    EXPECT_FALSE(button_->GetDropped());
    EXPECT_EQ(cancels_, 1);
    EXPECT_TRUE(accepted_.empty());
  }
}

TEST_F(DropDownListButton, PressingOnTheButtonDraggingIntoTheListAndReleasingChoosesTheEntry) {
  // (8, 8) lies inside the 17×17 button. The press opens the list and starts tracking. Moving over
  // the list with the button held hands the mouse grab to the list's viewport, which then takes
  // the release in its own coordinates.
  Mouse(button_, QEvent::MouseButtonPress, QPoint(8, 8), Qt::LeftButton);
  ASSERT_TRUE(button_->GetDropped());
  EXPECT_TRUE(button_->Pressed());
  EXPECT_TRUE(button_->Tracking());
  TPopupListBox* list = button_->List();
  const QRect gamma = list->visualItemRect(list->item(2));
  // Maps gamma's centre from viewport coordinates through global ones into button coordinates,
  // because the move is sent to the button.
  const QPoint over_gamma = button_->mapFromGlobal(list->viewport()->mapToGlobal(gamma.center()));
  Mouse(button_, QEvent::MouseMove, over_gamma, Qt::LeftButton);
  EXPECT_FALSE(button_->Tracking());
  EXPECT_FALSE(button_->Pressed());
  QWidget* grabber = QWidget::mouseGrabber();
  ASSERT_EQ(grabber, list->viewport());
  Mouse(grabber, QEvent::MouseButtonRelease, gamma.center(), Qt::NoButton);
  EXPECT_FALSE(button_->GetDropped());
  EXPECT_EQ(accepted_, std::vector<std::string>{"gamma"});
}

TEST_F(DropDownListButton, AClickOnAnEntryOfTheOpenListChoosesIt) {
  button_->DropDown();
  TPopupListBox* list = button_->List();
  const QPoint alpha = list->visualItemRect(list->item(0)).center();
  // The click point is in viewport coordinates, the centre of row 0, which is "alpha".
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, alpha);
  EXPECT_FALSE(button_->GetDropped());
  EXPECT_EQ(accepted_, std::vector<std::string>{"alpha"});
}

TEST_F(DropDownListButton, APressOnTheButtonWhileTheListIsOpenClosesItWithoutChoosing) {
  chosen_ = 1;
  // The first click opens the list. The second closes it, counting one cancel and no `OnClick`.
  QTest::mouseClick(button_, Qt::LeftButton);
  ASSERT_TRUE(button_->GetDropped());
  QTest::mouseClick(button_, Qt::LeftButton);
  EXPECT_FALSE(button_->GetDropped());
  EXPECT_EQ(cancels_, 1);
  EXPECT_TRUE(accepted_.empty());
  EXPECT_EQ(clicks_, 0);
}

TEST_F(DropDownListButton, AClickThatOpensNoListIsAnOrdinaryClick) {
  // With `can_drop` false the list stays closed, and both the mouse click and `Click()` reach
  // `OnClick`.
  allow_ = false;
  QTest::mouseClick(button_, Qt::LeftButton);
  EXPECT_FALSE(button_->GetDropped());
  EXPECT_EQ(clicks_, 1);
  button_->Click();
  EXPECT_EQ(clicks_, 2);
}

TEST_F(DropDownListButton, FocusMovingAwayHidesTheListWithoutChoosing) {
  chosen_ = 1;
  button_->DropDown();
  // Moving the focus hides the list without `OnCancel`, unlike a press on another control.
  other_->setFocus();
  EXPECT_FALSE(button_->GetDropped());
  EXPECT_EQ(cancels_, 0);
  EXPECT_TRUE(accepted_.empty());
}

TEST_F(DropDownListButton, APressOnAnotherControlClosesTheListThroughOnCancel) {
  chosen_ = 1;
  button_->DropDown();
  const QPoint at = other_->mapTo(host_.get(), other_->rect().center());
  // Clicks through the host's window in host coordinates, so the press is delivered like a real
  // one and gives the line edit the focus.
  QTest::mouseClick(host_->windowHandle(), Qt::LeftButton, {}, at);
  EXPECT_FALSE(button_->GetDropped());
  EXPECT_EQ(cancels_, 1);
  EXPECT_TRUE(accepted_.empty());
  EXPECT_TRUE(other_->hasFocus());
}

TEST_F(DropDownListButton, GainingTheFocusWithTheListClosedRaisesOnCancel) {
  // With the list closed, gaining the focus alone raises one `OnCancel`.
  button_->setFocus();
  EXPECT_EQ(cancels_, 1);
}

}  // namespace
