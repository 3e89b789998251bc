// Each dialog the program opens over a screen, driven by the keyboard only as
// a person at the till would: it is drawn inside the program's window (the
// till may have no window manager to place or close a window of its own),
// Tab goes round it and never to the screen beneath, a message shown over it
// and closed with Enter hands the keys back to it, and Escape closes it.
#include "core/widgets/app_dialog.h"
#include "core/widgets/in_window_dialog.h"
#include "features/auth/dialogs/reset_password_dialog.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "features/bills/widgets/reference_image_viewer.h"
#include "features/bills/widgets/voice_note_player_dialog.h"
#include "features/counter/dialogs/item_note_popup.h"
#include "features/customers/dialogs/customer_code_dialog.h"
#include "features/customers/dialogs/whatsapp_settings_dialog.h"
#include "features/party_hall/dialogs/create_party_hall_dialog.h"
#include "features/party_hall/widgets/booking_popup_dialog.h"
#include "features/party_hall/widgets/custom_calendar_dialog.h"
#include "features/products/widgets/barcode_label_section.h"
#include "features/receipts/dialogs/thermal_receipt_preview_dialog.h"
#include "features/task_manager/dialogs/task_manager_dialog.h"
#include "features/wallet/screens/wallet_dialogs.h"
#include "features/weighing_scale/screens/weighing_machine_screen.h"
#include "support/fake_audio_recorder.h"
#include "support/fake_voice_note_player.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <functional>

namespace tallimor {
namespace {

// Runs one keyboard-driven check over a table of dialog factories. The fixture installs fakes for
// voice playback and recording, activates the window and gives a plain line edit the focus,
// standing for the screen below. Each round builds a dialog over the navigator, follows the
// application's focus widget through Tab, a message and Escape, then expects the line edit to have
// the focus again. The rounds share that line edit, the navigator and the provider container, so a
// dialog must be gone before the next one opens.
class DialogsInWindowTest : public test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    test::FakeVoiceNotePlayer::install(std::make_shared<test::FakeVoiceNotePlayer::Script>());
    test::FakeAudioRecorder::install();
    nav->activateWindow();
    // Qt reports no focus widget while none of the application's windows is active, so the checks
    // below would have nothing to follow. A failure here also keeps the test body from running.
    ASSERT_TRUE(QTest::qWaitForWindowActive(nav));
    // The navigator is its parent and deletes it, so the fixture never does.
    beneath = new QLineEdit(nav);
    beneath->setObjectName(QStringLiteral("ScreenBeneath"));
    beneath->setGeometry(10, 10, 200, 40);
    beneath->show();
    beneath->setFocus();
  }
  void TearDown() override {
    // The factories are static and outlive the fixture; left set, the fakes would carry over into
    // later tests of the same process.
    VoiceNotePlayer::setFactory(nullptr);
    AudioRecorder::setFactory(nullptr);
    ScreenTest::TearDown();
  }

  static QWidget* focus() { return QApplication::focusWidget(); }
  static std::string nameOf(QWidget* w) {
    // For the field made in SetUp this gives "QLineEdit ScreenBeneath"; a null widget gives
    // "nothing", so failure messages can pass focus() unchecked.
    return w ? (w->metaObject()->className() + std::string(" ") + w->objectName().toStdString()) : "nothing";
  }

  QLineEdit* beneath = nullptr;
};

struct Opening {
  const char* what;
  // Builds the dialog without showing it; the test sets its attributes first and then opens it.
  std::function<QDialog*(ProviderContainer&, Navigator&, QWidget* over)> open;
};

TEST_F(DialogsInWindowTest, EachDialogKeepsTheKeysInsideTheWindowAndEscapeClosesIt) {
  const Opening openings[] = {
      {"ReferenceImageViewer",
       [](auto&, auto&, QWidget* over) {
         QImage image(300, 200, QImage::Format_RGB32);
         // QImage allocates its pixels without setting them, so the fill gives the viewer defined
         // ones to draw.
         image.fill(Qt::darkYellow);
         return new ReferenceImageViewer(image, over);
       }},
      {"VoiceNotePlayerDialog", [](auto&, auto&, QWidget* over) { return new VoiceNotePlayerDialog(QStringLiteral("uploads/a.m4a"), over); }},
      {"ResetPasswordDialog", [](auto&, auto&, QWidget* over) { return new ResetPasswordDialog(over); }},
      {"WhatsAppSettingsDialog",
       [](auto&, auto&, QWidget* over) {
         return new WhatsAppSettingsDialog(QStringLiteral("Hello {name}"), QStringLiteral("Due {amount}"),
                                           [](const QString&, const QString&) {}, over);
       }},
      {"CustomerCodeDialog",
       [](auto&, auto&, QWidget* over) {
         return new CustomerCodeDialog(QStringLiteral("C-1001"), QStringLiteral("Asha"), QStringLiteral("9876543210"),
                                       QStringLiteral("QR"), over);
       }},
      {"RechargePortalDialog", [](auto&, auto&, QWidget* over) { return new RechargePortalDialog(std::nullopt, over); }},
      {"ThermalReceiptPreviewDialog",
       [](auto&, auto&, QWidget* over) { return new ThermalReceiptPreviewDialog(QStringLiteral("<p>Bill ZT-1</p>"), over); }},
      {"ItemNotePopup",
       [](auto&, auto&, QWidget* over) {
         return new ItemNotePopup(over, QStringLiteral("Less sugar"), std::nullopt,
                                  [](const QString&, const std::optional<QString>&) {});
       }},
      {"PrintSetupDialog",
       [](auto&, auto&, QWidget* over) {
         return new PrintSetupDialog(QStringLiteral("Rose Milk"), QStringLiteral("40"), QStringLiteral("8901234567890"), over);
       }},
      {"CreatePartyHallDialog", [](auto&, auto&, QWidget* over) { return new CreatePartyHallDialog([] {}, std::nullopt, over); }},
      {"CustomCalendarDialog", [](auto&, auto&, QWidget* over) { return new CustomCalendarDialog(over, 1, QDate(2026, 12, 20)); }},
      {"BookingPopupDialog",
       [](ProviderContainer& ref, auto&, QWidget* over) {
         PartyHall hall;
         hall.id = 1;
         hall.name = QStringLiteral("Rose Hall");
         hall.pricePerHour = 500;
         return new BookingPopupDialog(ref, QDate(2026, 12, 20), hall, [] {}, PartyHallCartModel{}, over);
       }},
      {"ScaleDeviceDialog", [](ProviderContainer& ref, auto&, QWidget* over) { return new ScaleDeviceDialog(ref, over); }},
      {"TaskManagerDialog",
       [](ProviderContainer& ref, Navigator& nav, QWidget* over) { return new TaskManagerDialog(ref, nav, placeholderTaskTargets(), over); }},
      {"TaskManagerSettingsDialog",
       [](auto&, auto&, QWidget* over) {
         // The co_return makes this lambda a coroutine, matching the Task the dialog expects; it
         // finishes without suspending and carries no value.
         return new TaskManagerSettingsDialog({}, [](QList<TaskManagerSettingItem>) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }, over);
       }},
  };
  for (const Opening& o : openings) {
    SCOPED_TRACE(o.what);
    // Set again each round, so the last check compares against a known starting point.
    beneath->setFocus();
    // With delete-on-close set, the dialog may vanish during any later wait; the QPointer then
    // reads null instead of dangling.
    QPointer<QDialog> d = o.open(*ref, *nav, nav);
    d->setAttribute(Qt::WA_DeleteOnClose);
    // Unlike exec(), open() returns at once, which lets the test go on to press the keys itself.
    d->open();
    ASSERT_TRUE(test::waitUntil([&] { return d && d->isVisible() && d->isAncestorOf(focus()); }, 3000))
        << "the keys are with " << nameOf(focus());
    // window() of a top-level dialog is the dialog itself; only one embedded as a child widget
    // gives the navigator's window.
    EXPECT_EQ(d->window(), nav->window()) << "a window of its own";

    // A full round of Tab, and more, stays in the dialog.
    for (int i = 0; i < 40; ++i) {
      // The focus is read anew for each press, and the check after the previous press has already
      // shown it is not null.
      QTest::keyClick(focus(), Qt::Key_Tab);
      ASSERT_TRUE(focus() && d->isAncestorOf(focus())) << "Tab " << i << " went to " << nameOf(focus());
    }
    // Wherever the fortieth Tab landed: the message must give the keys back to this very widget,
    // not merely to the dialog.
    QWidget* before = focus();

    // A refusal over it, closed with Enter: the keys come back inside it.
    auto* message = new AppDialog(d, QStringLiteral("Not saved"), QStringLiteral("The back end refused it"));
    message->setAttribute(Qt::WA_DeleteOnClose);
    message->addButton(QStringLiteral("OK"), QDialog::Accepted, true);
    // The raw pointer is good only until Enter is pressed; after that the message may be deleted,
    // so the wait goes through this one.
    QPointer<AppDialog> up(message);
    message->open();
    // Checked without waiting: the message must hold the focus as soon as open() returns.
    ASSERT_TRUE(message->isAncestorOf(focus()));
    QTest::keyClick(focus(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return !up || !up->isVisible(); }));
    // The condition is never true, so this runs for its whole 50 ms and its result is ignored.
    test::waitUntil([] { return false; }, 50);  // whatever hands the keys on a turn later
    EXPECT_EQ(focus(), before) << "after the message the keys are with " << nameOf(focus());

    // Sent to the focused widget, as a real key would be, so Escape must get from there to the
    // dialog.
    QTest::keyClick(focus(), Qt::Key_Escape);
    EXPECT_TRUE(test::waitUntil([&] { return !d || !d->isVisible(); }, 2000)) << "Escape left it open";
    EXPECT_EQ(focus(), beneath) << "closed, the screen beneath has the keys: " << nameOf(focus());
    // A dialog closed but not yet deleted, or one Escape left open, is removed here so it cannot
    // cover the next round.
    if (d) delete d.data();
  }
}

}  // namespace
}  // namespace tallimor
