#include "core/widgets/in_window_dialog.h"

#include "core/theme/app_theme.h"
#include "core/widgets/app_bottom_sheet.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/snack_bar.h"
#include "support/app_test.h"
#include "support/contrast.h"
#include "support/screen_shots.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

namespace tallimor {
namespace {

// A till without a compositor or a window manager: dialogs and sheets are
// drawn by the program, inside its window, over a dim.
class InWindowDialogTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    AppTheme::apply(*qApp);
    window.resize(1024, 700);
    window.setAutoFillBackground(true);
    QPalette white = window.palette();
    white.setColor(QPalette::Window, Qt::white);
    window.setPalette(white);
    beneath = new QPushButton(QStringLiteral("Pay"), &window);
    beneath->setGeometry(20, 20, 120, 40);
    search = new QLineEdit(&window);
    search->setGeometry(20, 80, 300, 40);
    escapes = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
    QObject::connect(escapes, &QShortcut::activated, &window, [this] { ++escapesBeneath; });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    search->setFocus();
  }

  QImage grab() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    return window.grab().toImage();
  }
  QPoint inWindow(QWidget* w, QPoint p) { return w->mapTo(&window, p); }

  QWidget window;
  QPushButton* beneath = nullptr;
  QLineEdit* search = nullptr;
  QShortcut* escapes = nullptr;
  int escapesBeneath = 0;
};

bool near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
}

TEST_F(InWindowDialogTest, ADialogIsFramedInsideItsWindowOverADimThatTakesThePointerAndTheKeys) {
  auto* d = new AppDialog(&window, QStringLiteral("Insufficient Amount"),
                          QStringLiteral("The amount received is less than the total."));
  d->addButton(QStringLiteral("OK"), QDialog::Accepted, true);
  d->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<AppDialog> alive(d);
  d->open();
  ASSERT_TRUE(d->isVisible());
  EXPECT_TRUE(d->isInWindow());
  EXPECT_EQ(d->window(), &window);
  EXPECT_TRUE(InWindowDialog::openOver(beneath));

  const QImage shot = grab();
  test::saveShot(window, QStringLiteral("kit-dialog_in_window"));
  // The window beneath is dimmed, not hidden and not black.
  const QColor dim = shot.pixelColor(2, 2);
  EXPECT_GT(test::luminance(dim), 0.15);
  EXPECT_LT(test::luminance(dim), 0.6);
  // The card's rounded corner shows the dim, never black; its edge is framed.
  const QRect card(inWindow(d, QPoint(0, 0)), d->size());
  EXPECT_TRUE(near(shot.pixelColor(card.topLeft()), dim)) << shot.pixelColor(card.topLeft()).name().toStdString();
  EXPECT_TRUE(near(shot.pixelColor(card.bottomRight()), dim));
  const QColor edge = shot.pixelColor(card.center().x(), card.top());
  EXPECT_FALSE(near(edge, dim));
  EXPECT_FALSE(near(edge, Qt::white));
  EXPECT_EQ(shot.pixelColor(card.center().x(), card.top() + 4), QColor(Qt::white));
  // Its words read on the card.
  for (auto* l : d->findChildren<QLabel*>()) {
    if (!l->isVisible()) continue;
    const QRect r(inWindow(l, QPoint(0, 0)), l->size());
    EXPECT_GE(test::strongestContrast(shot, r, Qt::white), 4.5) << l->text().toStdString();
  }

  // A press beneath lands on the dim; Escape closes the dialog, not the screen's shortcut.
  QWidget* hit = window.childAt(beneath->geometry().center());
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->objectName(), QStringLiteral("DialogLayer"));
  ASSERT_TRUE(d->isAncestorOf(QApplication::focusWidget()));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_EQ(escapesBeneath, 0);
  ASSERT_TRUE(test::waitUntil([&] { return !alive || !alive->isVisible(); }));
  // The focus is back where it was, the dim gone with the dialog.
  EXPECT_EQ(QApplication::focusWidget(), search);
  EXPECT_FALSE(InWindowDialog::openOver(beneath));
  EXPECT_EQ(window.childAt(beneath->geometry().center()), beneath);
  QTest::keyClick(search, Qt::Key_Escape);
  EXPECT_EQ(escapesBeneath, 1);
}

TEST_F(InWindowDialogTest, TabGoesRoundTheDialogOnly) {
  AppDialog d(&window, QStringLiteral("Instant Discount"));
  auto* amount = new QLineEdit(&d);
  d.setBody(amount);
  d.addButton(QStringLiteral("CANCEL"), QDialog::Rejected);
  d.addButton(QStringLiteral("APPLY"), QDialog::Accepted, true);
  d.open();
  amount->setFocus();
  for (int i = 0; i < 6; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(d.isAncestorOf(QApplication::focusWidget())) << i;
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_TRUE(d.isAncestorOf(QApplication::focusWidget()));
}

// Whatever hands the keys to the screen beneath while a sheet is up (a
// screen's own "back to my search" after a message over the sheet closed, a
// field of the sheet hidden under its progress) brings them back into the
// sheet: the field last used, or its first field.
TEST_F(InWindowDialogTest, TheKeysStayWithTheSheetOnTopWhateverTakesThem) {
  auto* sheet = new AppBottomSheet(&window, QStringLiteral("Payment"));
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  auto* first = new QLineEdit(body);
  auto* second = new QLineEdit(body);
  column->addWidget(first);
  column->addWidget(second);
  sheet->setBody(body);
  QPointer<AppBottomSheet> alive(sheet);
  sheet->present();
  ASSERT_TRUE(sheet->isInWindow());
  second->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), second);

  // A message over the sheet, closed with Enter: back to where the cashier was.
  auto* message = new AppDialog(sheet, QStringLiteral("Insufficient Amount"), QStringLiteral("Short by 10"));
  message->setAttribute(Qt::WA_DeleteOnClose);
  message->addButton(QStringLiteral("OK"), QDialog::Accepted, true);
  message->open();
  ASSERT_TRUE(message->isAncestorOf(QApplication::focusWidget()));
  search->setFocus();  // the screen beneath grabs the keys while the message is up
  EXPECT_TRUE(message->isAncestorOf(QApplication::focusWidget())) << "the message on top keeps them";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return !message || !message->isVisible(); }));
  search->setFocus();  // as the till does once a dialog over it closes
  EXPECT_EQ(QApplication::focusWidget(), second);

  // The field in use is hidden: the sheet's first field has them.
  second->hide();
  EXPECT_TRUE(sheet->isAncestorOf(QApplication::focusWidget()));
  search->setFocus();
  EXPECT_EQ(QApplication::focusWidget(), first);

  sheet->finish(QVariant());
  ASSERT_TRUE(test::waitUntil([&] { return !alive; }));
  search->setFocus();
  EXPECT_EQ(QApplication::focusWidget(), search) << "with the sheet gone the screen has its keys again";
}

// Counts the keys that reach a widget, as the screen beneath would take them.
class KeysReaching : public QObject {
 public:
  explicit KeysReaching(QWidget* w) { w->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress) ++count;
    return false;
  }
};

TEST_F(InWindowDialogTest, KeysTheDialogLeavesDoNotReachTheScreenBeneath) {
  AppDialog d(&window, QStringLiteral("Instant Discount"));
  d.addButton(QStringLiteral("CANCEL"), QDialog::Rejected);
  d.addButton(QStringLiteral("APPLY"), QDialog::Accepted, true);
  d.open();
  ASSERT_TRUE(d.isInWindow());
  KeysReaching beneathKeys(&window);
  const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
      {Qt::Key_Z, Qt::ControlModifier}, {Qt::Key_Delete, {}}, {Qt::Key_F2, {}}, {Qt::Key_Up, {}}, {Qt::Key_A, {}}};
  for (const auto& [key, mods] : keys) {
    ASSERT_TRUE(d.isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), key, mods);
    EXPECT_EQ(beneathKeys.count, 0) << QKeySequence(key | mods).toString().toStdString();
  }
  EXPECT_TRUE(d.isVisible());
}

// A refusal shown from a sheet is read on the sheet, not under its dim, and
// the screen beneath has its own messages.
TEST_F(InWindowDialogTest, AMessageShownFromASheetIsOnTheSheetAndGoesWithIt) {
  auto* sheet = new AppBottomSheet(&window, QStringLiteral("Add Variant"));
  auto* price = new QLineEdit;
  price->setMinimumHeight(200);
  sheet->setBody(price);
  QPointer<AppBottomSheet> alive(sheet);
  sheet->present();
  ASSERT_TRUE(sheet->isInWindow());
  SnackBar::show(price, QStringLiteral("Please enter a valid price"), SnackBar::Kind::Error, 60000);
  SnackBar* onSheet = SnackBar::current(price);
  ASSERT_TRUE(onSheet);
  const QImage shot = grab();
  test::saveShot(window, QStringLiteral("kit-sheet_in_window-message"));
  const QRect bar(inWindow(onSheet, QPoint(0, 0)), onSheet->size());
  EXPECT_TRUE(QRect(inWindow(sheet, QPoint(0, 0)), sheet->size()).contains(bar));
  EXPECT_EQ(shot.pixelColor(bar.left() + 4, bar.center().y()), QColor(0xD3, 0x2F, 0x2F)) << "not dimmed, not covered";

  // The screen beneath says something: the sheet's refusal is not replaced.
  SnackBar::show(beneath, QStringLiteral("Saved"), SnackBar::Kind::Success, 60000);
  ASSERT_EQ(SnackBar::current(price), onSheet);
  EXPECT_EQ(onSheet->text(), QStringLiteral("Please enter a valid price"));
  ASSERT_TRUE(SnackBar::current(beneath));
  EXPECT_EQ(SnackBar::current(beneath)->text(), QStringLiteral("Saved"));

  sheet->finish(QVariant());
  ASSERT_TRUE(test::waitUntil([&] { return !alive; }));
  EXPECT_EQ(SnackBar::current(beneath)->text(), QStringLiteral("Saved"));
}

TEST_F(InWindowDialogTest, ASheetRisesFromTheWindowsBottomEdgeWithoutBlackCorners) {
  auto* sheet = new AppBottomSheet(&window, QStringLiteral("Quantity"));
  auto* body = new QLabel(QStringLiteral("How many?"));
  body->setMinimumHeight(160);
  sheet->setBody(body);
  QPointer<AppBottomSheet> alive(sheet);
  sheet->present();
  ASSERT_TRUE(sheet->isInWindow());

  const QImage shot = grab();
  test::saveShot(window, QStringLiteral("kit-sheet_in_window"));
  const QRect r(inWindow(sheet, QPoint(0, 0)), sheet->size());
  EXPECT_EQ(r.bottom(), window.height() - 1);
  EXPECT_EQ(r.width(), 760);
  EXPECT_EQ(r.center().x(), window.rect().center().x());
  const QColor dim = shot.pixelColor(2, 2);
  EXPECT_TRUE(near(shot.pixelColor(r.topLeft()), dim)) << shot.pixelColor(r.topLeft()).name().toStdString();
  EXPECT_TRUE(near(shot.pixelColor(r.topRight()), dim));
  EXPECT_FALSE(near(shot.pixelColor(r.center().x(), r.top()), dim)) << "the sheet's top edge is framed";
  EXPECT_GE(test::strongestContrast(shot, QRect(inWindow(body, QPoint(0, 0)), body->size()), Qt::white), 4.5);

  // The window grows: the sheet stays on its bottom edge.
  window.resize(1366, 800);
  QApplication::processEvents();
  EXPECT_EQ(sheet->mapTo(&window, QPoint(0, sheet->height() - 1)).y(), 799);
  sheet->finish(QVariant());
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_FALSE(InWindowDialog::openOver(&window));
}

TEST_F(InWindowDialogTest, ADialogOverAWindowNotShownIsAWindowOfItsOwn) {
  QWidget hidden;
  AppDialog d(&hidden, QStringLiteral("Settle"));
  d.addButton(QStringLiteral("OK"), QDialog::Accepted, true);
  d.open();
  EXPECT_FALSE(d.isInWindow());
  EXPECT_TRUE(d.isWindow());
  d.accept();
}

}  // namespace
}  // namespace tallimor
