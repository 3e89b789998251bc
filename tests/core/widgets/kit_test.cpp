#include "core/platform/late_module.h"
#include "core/providers/permissions_provider.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_bottom_sheet.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/count_badge.h"
#include "core/widgets/drawer_host.h"
#include "core/widgets/page_parts.h"
#include "core/network/not_delivered.h"
#include "core/platform/preferences_store.h"
#include "core/widgets/not_delivered_panel.h"
#include "features/customers/providers/customer_provider.h"
#include "features/orders/providers/order_delivery.h"
#include "features/orders/providers/orders_provider.h"
#include "features/products/providers/pending_stock_updates.h"
#include "features/staff/providers/staff_sync_steps.h"
#include "core/widgets/qr_code_view.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/switch_tile.h"
#include "features/customers/dialogs/customer_code_dialog.h"
#include "features/wallet/screens/wallet_dialogs.h"
#include "support/app_test.h"
#include "support/contrast.h"
#include "support/fake_backend.h"
#include "support/recording_share_service.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QListView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <QToolButton>

namespace tallimor {
namespace {

class KitTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    AppTheme::apply(*qApp);
    window.resize(800, 600);
    window.show();
  }
  void TearDown() override {
    qunsetenv("TALLIMOR_API_BASE");
    AppTest::TearDown();
  }
  QWidget window;
};

TEST_F(KitTest, OneSnackBarAtATimeAndItGoesAfterItsTime) {
  auto* child = new QWidget(&window);
  SnackBar::show(child, QStringLiteral("Saved"), SnackBar::Kind::Success, 1000);
  SnackBar::show(&window, QStringLiteral("Barcode not found: X"), SnackBar::Kind::Error, 30);
  SnackBar* now = SnackBar::current(child);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->text(), QStringLiteral("Barcode not found: X"));
  EXPECT_EQ(now->kind(), SnackBar::Kind::Error);
  EXPECT_TRUE(now->geometry().bottom() < window.height() && now->y() > window.height() / 2);
  ASSERT_TRUE(test::waitUntil([&] { return SnackBar::current(&window) == nullptr; }));
}

TEST_F(KitTest, RefusalSnackShowsThePermissionGatesMessageInRed) {
  prefs().setString(QStringLiteral("active_role"), QStringLiteral("Cashier"));
  prefs().setString(QStringLiteral("role_permissions"), QStringLiteral("{\"Cashier\": [\"pos_billing\"]}"));
  test::FakeBackend backend;  // answers the permissions load with 404: the stored rules stay
  qputenv("TALLIMOR_API_BASE", backend.baseUrl().toUtf8());
  ProviderContainer c;
  EXPECT_TRUE(checkPermission(c, QStringLiteral("pos_billing"), refusalSnack(&window)));
  EXPECT_EQ(SnackBar::current(&window), nullptr);
  EXPECT_FALSE(checkPermission(c, QStringLiteral("reports"), refusalSnack(&window)));
  ASSERT_TRUE(SnackBar::current(&window));
  EXPECT_EQ(SnackBar::current(&window)->text(), kPermissionRefusedMessage);
  EXPECT_EQ(SnackBar::current(&window)->kind(), SnackBar::Kind::Error);
}

TEST_F(KitTest, CountBadgeTexts) {
  struct Case { int count, cap; const char* text; bool shown; };
  const Case cases[] = {{0, 9, "", false}, {-1, 9, "", false}, {1, 9, "1", true}, {9, 9, "9", true},
                        {10, 9, "9+", true}, {250, 0, "250", true}};
  for (const Case& c : cases) {
    CountBadge b(CountBadge::Tone::Red, c.cap, &window);
    b.setCount(c.count);
    EXPECT_EQ(b.text(), QString::fromLatin1(c.text)) << c.count;
    EXPECT_EQ(b.isVisible(), c.shown) << c.count;
  }
}

TEST_F(KitTest, BusyButtonTakesNoSecondPress) {
  auto* b = new AppButton(QStringLiteral("Save"), AppButton::Variant::Primary, &window);
  b->show();
  QSignalSpy clicks(b, &QPushButton::clicked);
  b->setBusy(true);
  QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_EQ(clicks.count(), 0);
  b->setBusy(false);
  EXPECT_EQ(b->text(), QStringLiteral("Save"));
  QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_EQ(clicks.count(), 1);
}

TEST_F(KitTest, SwitchTileRowPressFlipsAndStoredValueDoesNotEmit) {
  auto* tile = new SwitchTile(QStringLiteral("Tables"), QStringLiteral("Dine-in tables"), &window);
  tile->resize(400, 60);
  tile->show();
  QSignalSpy toggled(tile, &SwitchTile::toggled);
  tile->setChecked(true);
  EXPECT_EQ(toggled.count(), 0);
  QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(20, 20));
  ASSERT_EQ(toggled.count(), 1);
  EXPECT_FALSE(toggled.at(0).at(0).toBool());
  QTest::mouseClick(tile->switchBox(), Qt::LeftButton);
  EXPECT_TRUE(tile->isChecked());
}

// On or off must read without colour: the knob sits left when off, right when on.
TEST_F(KitTest, ASwitchShowsItsStateByWhereItsKnobSits) {
  auto* tile = new SwitchTile(QStringLiteral("Tables"), QString(), &window);
  tile->resize(400, 60);
  tile->show();
  QCheckBox* box = tile->switchBox();
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "on" : "off");
    tile->setChecked(on);
    const QImage shot = box->grab().toImage();
    // The indicator is 40 x 22 at the box's left; the knob's centre is 11 px from one end.
    const int mid = shot.height() / 2;
    const QColor left = shot.pixelColor(shot.devicePixelRatio() * 11, mid);
    const QColor right = shot.pixelColor(shot.devicePixelRatio() * 29, mid);
    EXPECT_EQ((on ? right : left), QColor(Qt::white));
    EXPECT_NE((on ? left : right), QColor(Qt::white));
  }
}

TEST_F(KitTest, TheDarkBarsBackArrowIsWhiteOnDarkWithRoomForAFinger) {
  auto* bar = new AppBar(&window);
  QToolButton* back = bar->addBackButton();
  bar->setTitle(QStringLiteral("Roles & Permissions"));
  bar->setDark(true);
  bar->resize(800, bar->sizeHint().height());
  bar->show();
  QApplication::processEvents();
  EXPECT_GE(bar->height(), AppBar::kDarkHeight);
  EXPECT_GE(back->width(), 40);
  EXPECT_GE(back->height(), 40);
  const QImage shot = bar->grab().toImage();
  const QColor barColour = shot.pixelColor(shot.width() / 2, 2);
  EXPECT_LT(test::luminance(barColour), 0.05);
  // Only the arrow's pixels differ from the bar: a grey square behind it would lower this.
  EXPECT_GE(test::strongestContrast(shot, back->geometry(), barColour), 4.5);
  EXPECT_EQ(shot.pixelColor(back->geometry().topLeft() + QPoint(3, 3)), barColour);
}

TEST_F(KitTest, DrawerOpensOverTheContentAndTheScrimClosesIt) {
  auto* host = new DrawerHost(&window);
  host->resize(800, 600);
  host->setContent(new QWidget);
  host->setDrawer(new QWidget);
  host->show();
  host->openDrawer();
  EXPECT_TRUE(host->isDrawerOpen());
  EXPECT_EQ(host->drawer()->width(), 304);
  auto* scrim = host->findChild<QWidget*>(QStringLiteral("DrawerScrim"));
  QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(700, 300));
  EXPECT_FALSE(host->isDrawerOpen());
  host->openDrawer();
  QTest::keyClick(host->drawer(), Qt::Key_Escape);
  EXPECT_FALSE(host->isDrawerOpen());
}

// Qt's own clear button is 22x18; the one a search gets must take a finger,
// sit beside what the field already lays inside it, and clear what was typed.
TEST_F(KitTest, ASearchClearsWithAButtonAFingerCanHit) {
  auto* plain = new QLineEdit(&window);
  auto* withMagnifier = new QLineEdit(&window);
  auto* inside = new QHBoxLayout(withMagnifier);
  auto* magnifier = new QLabel(QStringLiteral("\U0001F50D"), withMagnifier);
  inside->addWidget(magnifier);
  inside->addStretch();
  auto* column = new QVBoxLayout(&window);
  column->addWidget(plain);
  column->addWidget(withMagnifier);
  column->addStretch();
  for (QLineEdit* field : {plain, withMagnifier}) {
    field->setClearButtonEnabled(true);
    addClearButton(field);
    QCoreApplication::processEvents();
    SCOPED_TRACE(field == plain ? "plain" : "with a magnifier");
    EXPECT_FALSE(field->isClearButtonEnabled());
    auto* clear = field->findChild<QToolButton*>(QStringLiteral("SearchClear"));
    ASSERT_TRUE(clear);
    EXPECT_FALSE(clear->isVisible()) << "nothing typed, nothing to clear";
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("pine"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(clear->isVisible());
    EXPECT_GE(clear->width(), 40);
    EXPECT_GE(clear->height(), 40);
    EXPECT_FALSE(clear->accessibleName().isEmpty());
    EXPECT_TRUE(field->rect().contains(clear->geometry())) << "inside the field, at its end";
    EXPECT_GT(clear->geometry().left(), field->width() / 2);
    EXPECT_GE(field->textMargins().right(), clear->width()) << "typed text never runs under it";
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(field->text(), QString());
    EXPECT_FALSE(clear->isVisible());
  }
  EXPECT_LT(magnifier->geometry().right(), withMagnifier->findChild<QToolButton*>()->geometry().left());
}

// A field a screen builds without a size of its own is a finger's height
// under the theme, a drop-down and a spin box as a line; a field a screen
// makes taller stays so. A drop-down's own line and a list's cell editor are
// sized by what holds them: raised, the editor would spill over the next row.
TEST_F(KitTest, EveryFieldIsAFingersHeightAndACellEditorKeepsToItsRow) {
  auto* column = new QVBoxLayout(&window);
  auto* line = new QLineEdit(&window);
  auto* pick = new QComboBox(&window);
  pick->addItem(QStringLiteral("Cash"));
  auto* typedPick = new QComboBox(&window);
  typedPick->setEditable(true);
  auto* count = new QSpinBox(&window);
  auto* day = new QDateEdit(&window);
  auto* tall = new QLineEdit(&window);
  tall->setMinimumHeight(56);
  auto* table = new QTableWidget(3, 1, &window);
  table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Sugar")));
  for (QWidget* w : std::initializer_list<QWidget*>{line, pick, typedPick, count, day, tall, table}) column->addWidget(w);
  QCoreApplication::processEvents();
  for (QWidget* w : std::initializer_list<QWidget*>{line, pick, typedPick, count, day}) {
    SCOPED_TRACE(w->metaObject()->className());
    EXPECT_GE(w->height(), 40);
    EXPECT_GE(w->width(), 40);
  }
  EXPECT_EQ(tall->height(), 56);
  EXPECT_LE(typedPick->lineEdit()->height(), typedPick->height());
  table->editItem(table->item(0, 0));
  QCoreApplication::processEvents();
  auto* editor = table->viewport()->findChild<QLineEdit*>();
  ASSERT_TRUE(editor && editor->isVisible());
  EXPECT_LE(editor->height(), table->rowHeight(0));
}

TEST_F(KitTest, DialogButtonsCloseWithTheirResult) {
  AppDialog d(&window, QStringLiteral("Discard the cart?"), QStringLiteral("Every line will be removed."));
  d.addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  AppButton* yes = d.addButton(QStringLiteral("Discard"), QDialog::Accepted, true);
  QTimer::singleShot(0, yes, [yes] { yes->click(); });
  EXPECT_EQ(d.exec(), QDialog::Accepted);
  EXPECT_TRUE(yes->isDefault());
}


// A dialog torn down while it is waited on (its window closed, a logout)
// ends the wait as refused: the caller goes on instead of waiting for ever.
TEST_F(KitTest, ADialogDestroyedWhileWaitedOnEndsTheWaitAsRefused) {
  auto* d = new AppDialog(&window, QStringLiteral("Discard the cart?"));
  d->addButton(QStringLiteral("Discard"), QDialog::Accepted, true);
  std::optional<int> result;
  // Named: a coroutine's captures live in the lambda, which must outlive it.
  const auto wait = [&]() -> QCoro::Task<void> { result = co_await openAndWait(d); };
  auto waiter = wait();
  ASSERT_TRUE(test::waitUntil([&] { return d->isVisible(); }));
  delete d;
  ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, QDialog::Rejected);
  test::runTask(std::move(waiter));
}

// The sheet answers its awaiter once, whichever way it goes: a value, Escape,
// or torn down with its window; and it is gone afterwards.
TEST_F(KitTest, BottomSheetAnswersItsAwaiterOnceAndGoes) {
  QPointer<AppBottomSheet> sheet = new AppBottomSheet(&window, QStringLiteral("Quantity"));
  auto* ok = new AppButton(QStringLiteral("OK"));
  sheet->setBody(ok);
  QObject::connect(ok, &QPushButton::clicked, sheet, [s = sheet.data()] { s->finish(7); });
  QSignalSpy spy(sheet.data(), &AppBottomSheet::answered);
  sheet->present();
  QTimer::singleShot(0, ok, [ok] { ok->click(); });
  EXPECT_TRUE(sheet->isModal());
  EXPECT_EQ(AppBottomSheet::current(&window), sheet.data());
  // It sits on the window's bottom edge.
  EXPECT_EQ(sheet->mapTo(&window, QPoint(0, sheet->height() - 1)).y(), window.height() - 1);
  EXPECT_EQ(test::runTask(sheet->result()), QVariant(7));
  EXPECT_EQ(spy.count(), 1);
  ASSERT_TRUE(test::waitUntil([&] { return sheet.isNull(); }));

  auto* dismissed = new AppBottomSheet(&window);
  dismissed->present();
  QTimer::singleShot(0, dismissed, [dismissed] { QTest::keyClick(dismissed, Qt::Key_Escape); });
  EXPECT_FALSE(test::runTask(dismissed->result()).isValid());

  auto* orphan = new AppBottomSheet(&window);
  orphan->present();
  QTimer::singleShot(0, orphan, [orphan] { delete orphan; });
  EXPECT_FALSE(test::runTask(orphan->result()).isValid());
}

// "Send again" that this device cannot write keeps the entry and says why, in
// the disk's words, on every list: each way back into a queue is tried with
// the preferences refusing, then again once they take it.
TEST_F(KitTest, SendAgainThatThisDeviceCannotWriteSaysWhyOnEveryList) {
  test::FakeBackend backend;  // a change sent again is delivered here, never beyond the machine
  qputenv("TALLIMOR_API_BASE", backend.baseUrl().toUtf8());
  ProviderContainer ref;
  struct Way {
    const char* list;
    QString queue;
    QString key;
    QJsonObject body;
    NotDeliveredPanel::SendAgain send;
  };
  const Way ways[] = {
      // A new bill goes back through its vault file too: the changes of bills
      // are the bills' way that only the preferences hold.
      {"changes of bills", kBillChangesNotDelivered, QStringLiteral("u-1"),
       QJsonObject{{"order_id", "B-1"}, {"status", "Cancelled"}},
       [&ref](const QString& q, const QString& k) { return sendBillAgain(ref, q, k); }},
      {"customers", customer_sync::kNotDeliveredQueue, QStringLiteral("-1"),
       QJsonObject{{"key", "-1"}, {"local_id", -1}, {"body", QJsonObject{{"name", "Asha"}, {"phone", "9000000001"}}}},
       &customer_sync::sendAgain},
      {"stock", pending_stock::kNotDeliveredQueue, QStringLiteral("5"),
       QJsonObject{{"sent", QJsonObject{{"stock", 4}}},
                   {"pending", QJsonObject{{"whole_count", 3}, {"body", QJsonObject{{"stock", 3}}}}}},
       &pending_stock::sendAgain},
      {"attendance", QStringLiteral("attendance"), QStringLiteral("a-7"),
       QJsonObject{{"staff_id", 7}, {"status", "present"}}, &sendStaffChangeAgain},
      {"cash counts", QStringLiteral("cash_counts"), QStringLiteral("k-1"), QJsonObject{{"ref", "k-1"}, {"total", 1200}},
       NotDeliveredPanel::intoQueue(QStringLiteral("pending_cash_counts"))},
  };
  const QString lock = dataPath(QStringLiteral(".tallimor_prefs.json.lock"));
  for (const Way& w : ways) {
    SCOPED_TRACE(w.list);
    NotDelivered refused;
    refused.queue = w.queue;
    refused.key = w.key;
    refused.what = QString::fromLatin1(w.list);
    refused.reason = QStringLiteral("Refused");
    refused.status = 422;
    refused.body = w.body;
    ASSERT_TRUE(not_delivered::add(refused));
    auto* panel = new NotDeliveredPanel({w.queue}, w.send, &window);
    panel->show();
    ASSERT_EQ(panel->list()->model()->rowCount(), 1);

    QFile::remove(lock);
    ASSERT_TRUE(QDir().mkpath(lock));
    QTest::mouseClick(panel->sendAgainButton(), Qt::LeftButton);
    ASSERT_TRUE(QDir().rmdir(lock));
    const QString why = PreferencesStore::instance()->lastError();
    ASSERT_FALSE(why.isEmpty());
    ASSERT_TRUE(SnackBar::current(&window));
    EXPECT_EQ(SnackBar::current(&window)->text(), QStringLiteral("Could not queue it again on this device: ") + why);
    EXPECT_EQ(SnackBar::current(&window)->kind(), SnackBar::Kind::Error);
    EXPECT_EQ(not_delivered::all(w.queue).size(), 1);
    EXPECT_EQ(panel->list()->model()->rowCount(), 1);

    QTest::mouseClick(panel->sendAgainButton(), Qt::LeftButton);
    EXPECT_EQ(SnackBar::current(&window)->text(), QStringLiteral("Saved on this device; will sync when online."));
    EXPECT_TRUE(not_delivered::all(w.queue).isEmpty());
    SnackBar::hideCurrent(&window);
    delete panel;
  }
}


const QString kQrLink = QStringLiteral("https://menu.example.test/#/?shop_id=12&table_no=T-01");
const QString kQrUnavailable = QStringLiteral("QR codes are not available on this installation");

// Every place that draws a QR code, each built in a window of its own: the
// tables' and online menu's cards, the online menu's list, the wallet's
// recharge page and the customer's pass.
struct QrPlace {
  const char* name;
  std::function<QWidget*(QWidget* window)> open;
};

const QrPlace kQrPlaces[] = {
    {"card", [](QWidget* w) { return new QrCodeView(kQrLink, 200, w); }},
    {"list icon", [](QWidget* w) { return new QrCodeView(kQrLink, 60, w); }},
    {"recharge page",
     [](QWidget* w) {
       WalletCustomer holder;
       holder.idNo = QStringLiteral("R 12");
       holder.customerName = QStringLiteral("Asha Rao");
       return new RechargePortalDialog(holder, w);
     }},
    {"customer pass",
     [](QWidget* w) {
       return new CustomerCodeDialog(QStringLiteral("C-1001"), QStringLiteral("Asha"), QStringLiteral("9876543210"),
                                     QStringLiteral("qr"), w);
     }},
};

class QrCodeViewTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    share = std::make_shared<test::RecordingShareService>();
    ShareService::setInstance(share);
  }
  void TearDown() override {
    ShareService::setInstance(nullptr);
    AppTest::TearDown();
  }

  // The place, shown; its note when it shows one.
  QLabel* show(const QrPlace& place, QWidget& window) {
    window.resize(900, 800);
    QWidget* w = place.open(&window);
    window.show();
    w->show();
    QCoreApplication::processEvents();
    QLabel* note = w->findChild<QLabel*>(QStringLiteral("qrUnavailable"));
    return note && note->isVisible() ? note : nullptr;
  }

  std::shared_ptr<test::RecordingShareService> share;
};

// Without its module a QR code is a blank square that passes for a code that
// does not scan: each place says why there is none instead.
TEST_F(QrCodeViewTest, WithoutItsModuleEachQrSaysItIsNotAvailable) {
  for (const QrPlace& place : kQrPlaces) {
    SCOPED_TRACE(place.name);
    {
      QWidget window;
      const WithheldModule missing(QStringLiteral("tallimor_barcodes"));
      QLabel* note = show(place, window);
      ASSERT_NE(note, nullptr);
      EXPECT_EQ(note->text(), kQrUnavailable);
    }
    QWidget window;
    EXPECT_EQ(show(place, window), nullptr) << "with the module there the code is drawn";
  }
}

// A pass saved as a picture while no code can be drawn would hold the note,
// not a code: the download says it failed and shares nothing.
TEST_F(QrCodeViewTest, APassWithoutItsQrIsNotDownloadedAsIfItWere) {
  const WithheldModule missing(QStringLiteral("tallimor_barcodes"));
  QWidget window;
  window.resize(900, 800);
  auto* pass = new CustomerCodeDialog(QStringLiteral("C-1001"), QStringLiteral("Asha"), QStringLiteral("9876543210"),
                                      QStringLiteral("qr"), &window);
  window.show();
  pass->QWidget::show();
  ASSERT_TRUE(test::waitUntil([&] { return !pass->problem().isEmpty() && !pass->isBusy(); }));
  EXPECT_EQ(pass->problem(), QStringLiteral("Download error: ") + kQrUnavailable);
  EXPECT_TRUE(share->requests.isEmpty());
}

// A download that fails says why on the pass itself, in a line kept for it
// under the download button: a message laid over the pass would hide the
// card and the button a person presses again, and nothing may move when it
// appears, also in the shortest window.
TEST_F(QrCodeViewTest, AFailedDownloadSaysWhyUnderThePassAndHidesNothing) {
  share->failures = 1;
  share->delayMs = 300;  // the share sheet up a while: the pass is seen busy
  QWidget window;
  window.resize(1024, 600);
  window.show();
  auto* pass = new CustomerCodeDialog(QStringLiteral("C-1001"), QStringLiteral("Asha"), QStringLiteral("9876543210"),
                                      QStringLiteral("qr"), &window);
  pass->open();
  ASSERT_TRUE(test::waitUntil([&] { return share->requests.size() == 1; }));
  QCoreApplication::processEvents();
  ASSERT_TRUE(pass->isBusy());
  const auto seenWhole = [](QWidget* w) {
    const QRect seen = w->visibleRegion().boundingRect();
    return w->isVisible() && seen.size() == w->size();
  };
  const auto placeOf = [](QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); };
  QList<QWidget*> parts{pass->card(false), pass->findChild<QPushButton*>(QStringLiteral("DownloadButton"))};
  for (auto* chip : pass->findChildren<QPushButton*>(QStringLiteral("ChoiceChip"))) parts << chip;
  ASSERT_EQ(parts.size(), 4);
  QList<QRect> before;
  for (QWidget* w : parts) before << placeOf(w);
  ASSERT_TRUE(test::waitUntil([&] { return !pass->isBusy(); }));
  QCoreApplication::processEvents();
  // A message laid over the window is drawn over whatever lies under it.
  const auto covered = [&](QWidget* w) {
    for (auto* bar : window.findChildren<SnackBar*>())
      if (bar->isVisible() && placeOf(bar).intersects(placeOf(w))) return true;
    return false;
  };
  QLabel* said = nullptr;
  for (auto* l : pass->findChildren<QLabel*>())
    if (l->isVisible() && l->text().contains(QStringLiteral("share sheet unavailable")) && !covered(l) &&
        !qobject_cast<SnackBar*>(l->parentWidget()))
      said = l;
  ASSERT_NE(said, nullptr) << "the reason is said on the pass";
  EXPECT_TRUE(seenWhole(said));
  for (int i = 0; i < parts.size(); ++i) {
    SCOPED_TRACE(parts[i]->objectName().toStdString());
    EXPECT_TRUE(seenWhole(parts[i]) && !covered(parts[i])) << "covered";
    EXPECT_EQ(placeOf(parts[i]), before[i]) << "moved";
  }
  // Pressed again, it goes: the reason goes with the try that answers it.
  QTest::mouseClick(pass->findChild<QPushButton*>(QStringLiteral("DownloadButton")), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return share->requests.size() == 2 && !pass->isBusy(); }));
  EXPECT_FALSE(said->isVisible() && !said->text().isEmpty());
  pass->reject();
}

}  // namespace
}  // namespace tallimor
