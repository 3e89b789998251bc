// The screens a newcomer meets on the first day, at the two window sizes a
// shop's till is likely to have: nothing a person needs is cut off or pushed
// out of the window.
#include "features/bills/screens/bills_screen.h"
#include "features/bills/screens/bills_table_model.h"
#include "features/settings/screens/more_screen.h"
#include "features/shell/providers/navigation_providers.h"
#include "support/screen_shots.h"
#include "support/till_app_test.h"

#include <QHeaderView>
#include <QListWidget>
#include <QScrollBar>
#include <QScrollArea>
#include <QTableView>

namespace tallimor {
namespace {
namespace screens_fit {

class ScreensFitTest : public test::TillAppTest, public ::testing::WithParamInterface<QSize> {
 protected:
  QString size() const { return QString::number(GetParam().width()); }
  // `part` lies wholly inside `frame` (both as drawn on the window).
  static bool inside(const QWidget* frame, const QWidget* part, const QRect& rectInPart) {
    const QRect onFrame(part->mapTo(frame->window(), rectInPart.topLeft()), rectInPart.size());
    const QRect frameRect(frame->mapTo(frame->window(), QPoint(0, 0)), frame->size());
    return frameRect.contains(onFrame);
  }
  void toPage(int page) {
    c().read(bottomNavIndexProvider).setState(page);
    test::waitUntil([] { return false; }, 400);  // the page slides in
  }
};

TEST_P(ScreensFitTest, EveryLetterOfTheRailIsInSight) {
  startSignedIn(GetParam().width(), GetParam().height());
  toPage(kItemsPage);
  QListWidget* rail = nullptr;
  ASSERT_TRUE(test::waitUntil([&] {
    for (auto* r : home().findChildren<QListWidget*>(QStringLiteral("PickerRail")))
      if (r->isVisible()) rail = r;
    return rail != nullptr;
  }, 5000));
  ASSERT_EQ(rail->count(), 27);
  for (int i = 0; i < rail->count(); ++i) {
    const QRect r = rail->visualItemRect(rail->item(i));
    EXPECT_TRUE(inside(rail->viewport(), rail->viewport(), r) &&
                r.height() >= QFontMetrics(rail->item(i)->font()).height())
        << rail->item(i)->text().toStdString() << " at " << r.y() << "+" << r.height() << " of "
        << rail->viewport()->height();
  }
  test::saveShot(*app, QStringLiteral("fit-items-rail-") + size());
}

TEST_P(ScreensFitTest, ShowBillsKeepsEveryActionInSight) {
  startSignedIn(GetParam().width(), GetParam().height());
  nav().push([this](Navigator& n) -> QWidget* { return new BillsScreen(c(), n); });
  auto* bills = top<BillsScreen>();
  ASSERT_TRUE(bills);
  QTableView* table = bills->findChild<QTableView*>();
  ASSERT_TRUE(test::waitUntil([&] { return table->isVisible() && table->model()->rowCount() > 0; }, 5000));
  test::waitUntil([] { return false; }, 300);
  test::saveShot(*app, QStringLiteral("fit-show-bills-") + size());
  // Every column is in the window without scrolling sideways, the row's
  // action at the right with room for its title.
  QHeaderView* head = table->horizontalHeader();
  const int actions = BillsTableModel::Actions;
  EXPECT_LE(head->sectionViewportPosition(actions) + head->sectionSize(actions), table->viewport()->width());
  EXPECT_GE(head->sectionSize(actions),
            head->fontMetrics().horizontalAdvance(table->model()->headerData(actions, Qt::Horizontal).toString()) + 16);
  const QRect button = table->visualRect(table->model()->index(0, actions));
  EXPECT_TRUE(table->viewport()->rect().contains(button)) << button.x() << "+" << button.width();
  EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
}

TEST_P(ScreensFitTest, TheLastMoreTileCanBeSeenWhole) {
  startSignedIn(GetParam().width(), GetParam().height());
  toPage(kMorePage);
  // A loaded machine may take longer than the slide to build and show the page.
  MoreScreen* more = nullptr;
  ASSERT_TRUE(test::waitUntil([&] {
    more = home().findChild<MoreScreen*>();
    return more && more->isVisible();
  }, 5000));
  ASSERT_FALSE(more->tiles().isEmpty());
  auto* scroll = more->findChild<QScrollArea*>();
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  QCoreApplication::processEvents();
  test::saveShot(*app, QStringLiteral("fit-more-bottom-") + size());
  QWidget* last = more->tiles().last();
  EXPECT_TRUE(inside(scroll->viewport(), last, last->rect()));
}

TEST_P(ScreensFitTest, ACakeLinesFieldsShowTheirWholeNames) {
  startSignedIn(GetParam().width(), GetParam().height());
  search()->setFocus();
  typeAndEnter(QStringLiteral("truffle"), 200);
  ASSERT_EQ(quantityOf(QStringLiteral("Chocolate Truffle")), 1);
  const QString id = cart().first().id;
  auto* name = counter()->findChild<QPushButton*>(QStringLiteral("cart_name_") + id);
  ASSERT_TRUE(name);
  QTest::mouseClick(name, Qt::LeftButton);
  QCoreApplication::processEvents();
  auto* charge = counter()->findChild<QLineEdit*>(QStringLiteral("cart_charge_") + id);
  ASSERT_TRUE(charge && charge->isVisible());
  test::saveShot(*app, QStringLiteral("fit-cake-line-") + size());
  // The hint of an empty field is its only label: it must be read whole.
  EXPECT_EQ(charge->placeholderText(), QStringLiteral("Design Charge"));
  const int room = charge->contentsRect().width() - charge->textMargins().left() - charge->textMargins().right() - 8;
  EXPECT_GE(room, charge->fontMetrics().horizontalAdvance(charge->placeholderText())) << room;
  // The opened line fits the cart's width: no sideways scrolling to reach its fields.
  auto* cartList = counter()->findChild<QScrollArea*>(QStringLiteral("CartList"));
  ASSERT_TRUE(cartList);
  EXPECT_EQ(cartList->horizontalScrollBar()->maximum(), 0);
}

INSTANTIATE_TEST_SUITE_P(TillSizes, ScreensFitTest, ::testing::Values(QSize(1366, 800), QSize(1024, 700)),
                         [](const auto& info) {
                           return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

}  // namespace screens_fit
}  // namespace
}  // namespace tallimor
