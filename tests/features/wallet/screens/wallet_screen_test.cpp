/*
 * Runs a real WalletScreen in a Navigator against a scripted back end, and checks both what a
 * person would read on it and which requests leave the till. The standing answers for the list and
 * the search come from the fixture's SetUp; a test replaces them or adds its own, and open() then
 * builds the screen and waits for its first loads. From there a test clicks and types, waits with
 * test::waitUntil until the effect shows, and reads the message bar, the rows and the recorded
 * requests. Journal entries and refused moves are shared by the providers and the screen's banner,
 * so a test that needs them there from the start stores them before open(). Tests that set off a
 * reload at their end wait for it, so that it does not run into the teardown.
 */
#include "features/wallet/screens/wallet_screen.h"

#include "core/database/database_helper.h"
#include "core/network/sync_fixture.h"
#include "core/providers/permissions_provider.h"
#include "core/platform/media/barcode_scanner.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_bottom_sheet.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/app_button.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "core/network/not_delivered.h"
#include "features/orders/providers/orders_provider.h"
#include "features/wallet/providers/money_moves.h"
#include "features/wallet/providers/wallet_provider.h"
#include "features/wallet/providers/wallet_refunds.h"
#include "features/wallet/screens/wallet_dialogs.h"
#include "support/recording_url_launcher.h"
#include "support/screen_shots.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace tallimor {
namespace {

using test::RecordedRequest;
using test::ScriptedResponse;

// The rupee sign, made a QString once so that expected texts can be joined to it with + and plain
// literals.
const QString R = QString::fromUtf8("\u20B9");

// The three holders differ on purpose. Wallet ids (1, 2, 3) never equal customer ids (11, 12, 13),
// so a request that mixes them up fails. Asha's balance comes as balance_after and Bala's as
// available_balance; the third holder has neither, and blank texts besides. Asha's last amount is
// a string with a minus sign although it is a refill. Tests address the holders by row, so the
// order here matters: 0 is Asha, 1 is Bala, 2 is the one without a name.
QJsonArray holders() {
  return QJsonArray{
      QJsonObject{{"id", 1}, {"customer_id", 11}, {"id_no", "R 12"}, {"customer_name", "Asha Rao"},
                  {"customer_phone", "9800000001"}, {"balance_after", 250.5}, {"total_recharged", 1000},
                  {"last_transaction_amount", "-40"}, {"last_transaction_type", "REFILL"},
                  {"last_transaction_at", "2025-05-29T14:05:00"}, {"last_bill_number", "B-7"}},
      QJsonObject{{"id", 2}, {"customer_id", 12}, {"id_no", "R13"}, {"customer_name", "Bala"},
                  {"customer_phone", "9800000002"}, {"available_balance", 10}, {"total_recharged", 20.25},
                  {"last_transaction_amount", 15}, {"last_transaction_type", "PURCHASE"}, {"is_frozen", 1}},
      QJsonObject{{"id", 3}, {"customer_id", 13}, {"id_no", ""}, {"customer_name", ""}, {"customer_phone", ""}},
  };
}

// The fixture behind every test here: it takes the back end, the provider container and the queue
// reader from SyncTest and adds a window and a recorder for opened links. The screen lives inside
// nav, so a reference returned by open() is good only until nav is replaced or reset.
class WalletScreenTest : public test::SyncTest {
 protected:
  // The base SetUp comes first because backend() and ref are used after it. The two answers are
  // defaults: a test that needs another list calls on() again for the same path before open(), as
  // the empty-list test does. The empty search answer lets a test type into the search field
  // without scripting hits.
  void SetUp() override {
    SyncTest::SetUp();
    AppTheme::apply(*qApp);
    launcher = std::make_shared<test::RecordingUrlLauncher>();
    // The launcher is a process-wide instance. With the recorder in its place a shared link is
    // noted instead of opened, and the test keeps its own pointer to read what was opened and to
    // choose the answer.
    UrlLauncher::setInstance(launcher);
    backend().on("GET", "/api/wallet", ScriptedResponse::json(holders()));
    backend().on("GET", "/api/wallet/search", ScriptedResponse::json(QJsonArray{}));
  }
  // The profile opener and the URL launcher outlive a single test, so both are put back; an opener
  // left in place could hold a reference to a local list of a test that has ended. The navigator
  // goes before the base TearDown because its screen was built on *ref.
  void TearDown() override {
    WalletScreen::setProfileOpener({});
    nav.reset();
    UrlLauncher::setInstance(nullptr);
    SyncTest::TearDown();
  }
  // Builds the window and returns the screen in it. Answers, journal entries and refused moves
  // that must count from the first load have to be in place before this call, since the loading
  // happens here. The width decides the layout: 1100 shows the cards side by side, and the narrow
  // case resizes later.
  WalletScreen& open(int width = 1100) {
    nav = std::make_unique<Navigator>();
    nav->setRoot([this](Navigator& n) { return new WalletScreen(*ref, n); });
    nav->resize(width, 760);
    nav->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(nav.get()));
    auto& s = *qobject_cast<WalletScreen*>(nav->top());
    // Data alone is not enough to go on: the wait also wants two list requests in the log. Tests
    // clear that log or take a count from it and then look for one request more, which a start-up
    // request arriving late would fake.
    EXPECT_TRUE(test::waitUntil([&] { return ref->read(walletProvider).state().hasData() && backend().requestsTo("GET", "/api/wallet").size() >= 2; }));
    QCoreApplication::processEvents();
    return s;
  }
  // Gives an empty string when no message bar is up, so a wait can simply ask for a text that is
  // not empty. A bar from an earlier step would satisfy such a wait at once, which is why tests
  // hide the current bar before the next action.
  QString snack() {
    SnackBar* b = SnackBar::current(nav.get());
    return b ? b->text() : QString();
  }
  // Needs a bar on screen, so it is called after a wait or check on snack() has found one.
  SnackBar::Kind snackKind() { return SnackBar::current(nav.get())->kind(); }
  template <typename D>
  D* dialog(WalletScreen& s) {
    // The search runs again on every poll, because the dialog may be created only after the click
    // has been handled. EXPECT is used as an ASSERT cannot stand in a function that returns a
    // value; the caller therefore checks the pointer itself before using it.
    D* d = nullptr;
    EXPECT_TRUE(test::waitUntil([&] { return (d = s.findChild<D*>()) && d->isVisible(); }));
    return d;
  }
  static QString cellText(QTableView* t, int row, int col, int role = Qt::DisplayRole) {
    return t->model()->index(row, col).data(role).toString();
  }
  // Presses a holder's painted action button where a person would.
  static void press(WalletScreen& s, int row, const char* action) {
    // An action is a painted part of its row and not a widget, so the click goes to the table's
    // viewport at the centre of the index. Scrolling first brings that point into view. A failed
    // ASSERT here leaves only this helper, not the test that called it.
    const QModelIndex at = s.actionIndex(row, action);
    ASSERT_TRUE(at.isValid()) << action;
    s.table()->scrollTo(at);
    QTest::mouseClick(s.table()->viewport(), Qt::LeftButton, {}, s.table()->visualRect(at).center());
  }
  // Bala's ₹30 payment for bill B-5, refused by the back end after the bill went out.
  static NotDelivered refusedPayment() {
    // The same ₹30 appears as 3000 in amountCents, as 30 in the move and as 30 in the inner body,
    // which is the payment request itself. Customer 12 ties it to Bala in holders(), and B-5
    // serves as key, reference and bill number, so tests find the bill and the message by that one
    // text.
    NotDelivered refused;
    refused.queue = "wallet";
    refused.key = "B-5";
    refused.what = "Bill B-5 for 9800000002";
    refused.amountCents = 3000;
    refused.reason = "Insufficient balance";
    refused.body = QJsonObject{{"ref", "B-5"}, {"kind", "pay"}, {"holder", "c_12"}, {"customer_id", 12}, {"bill", "B-5"},
                               {"amount", 30}, {"body", QJsonObject{{"customer_id", 12}, {"amount", 30}, {"bill_number", "B-5"}}}};
    return refused;
  }
  // Reads the newest request to the path, so at least one must have been recorded before the call.
  QJsonObject lastBody(const QString& path) { return backend().requestsTo("POST", path).last().json().toObject(); }

  // Shared with UrlLauncher's instance, so the test can still read and steer it after handing it
  // over.
  std::shared_ptr<test::RecordingUrlLauncher> launcher;
  std::unique_ptr<Navigator> nav;
};

// Follows the three holders from the list answer to the cells, then the search field from blank
// text through a match and a miss to the clear button, and last the narrow layout.
TEST_F(WalletScreenTest, TableTotalsAndFilter) {
  WalletScreen& s = open();
  // Worked by hand: 250.50 + 10 + 0 gives 260.50 available, and 1000 + 20.25 + 0 gives 1020.25
  // recharged. The holder without any figures still counts as an account.
  EXPECT_EQ(s.statTexts(), (QStringList{"WALLET ACCOUNTS|3", "TOTAL AVAILABLE|" + R + "260.50",
                                        "TOTAL RECHARGED|" + R + "1020.25"}));
  QTableView* t = s.table();
  QAbstractItemModel* m = t->model();
  ASSERT_EQ(m->rowCount(), 3);
  EXPECT_EQ(cellText(t, 0, 0), "R 12");
  EXPECT_EQ(cellText(t, 2, 0), "N/A");
  EXPECT_EQ(cellText(t, 2, 1), "Unknown");
  EXPECT_EQ(cellText(t, 2, 2), "-");
  EXPECT_EQ(cellText(t, 0, 3), R + "250.50");
  // A refill shows a plus whatever the amount's sign; a positive purchase is plus too, but red.
  EXPECT_EQ(cellText(t, 0, 4), "+" + R + "40.00 (B-7)\n29 May, 02:05 PM");
  EXPECT_EQ(m->index(0, 4).data(Qt::ForegroundRole).value<QColor>().name(), "#2e7d32");
  // Bala's last movement has neither a bill number nor a date, so the cell ends after the amount:
  // no brackets and no second line. Beside Asha's plus sign only the colour tells the purchase
  // from the refill.
  EXPECT_EQ(cellText(t, 1, 4), "+" + R + "15.00");
  EXPECT_EQ(m->index(1, 4).data(Qt::ForegroundRole).value<QColor>().name(), "#c62828");
  EXPECT_EQ(cellText(t, 2, 4), "No trans yet");
  EXPECT_EQ(s.actionIndex(1, "freeze").data(Qt::ToolTipRole).toString(), "Card FROZEN (Click to Unlock)");
  EXPECT_EQ(s.actionIndex(0, "freeze").data(Qt::ToolTipRole).toString(), "Active (Click to Freeze Card)");
  // Rows are painted, not built: the table holds no widget per holder.
  EXPECT_TRUE(t->viewport()->findChildren<QWidget*>().isEmpty());
  test::saveShot(*nav, "wallet-screen");

  // Blank text: no request, no filter.
  backend().clearRequests();
  QTest::keyClicks(s.searchField(), "   ");
  EXPECT_TRUE(backend().requestsTo("GET", "/api/wallet/search").isEmpty());
  EXPECT_EQ(m->rowCount(), 3);
  EXPECT_FALSE(s.suggestionList()->isVisible());

  // The filter narrows the table at once; totals stay over every holder.
  s.searchField()->clear();
  QTest::keyClicks(s.searchField(), "r13");
  // A lower-case "r13" finds the ID "R13", so case does not matter, and "R 12" is not taken for a
  // match. The count is read straight after typing, without waiting for the search request,
  // because the filter works on the holders already loaded.
  EXPECT_EQ(s.shownHolders().size(), 1);
  EXPECT_EQ(s.shownHolders().first().customerName, "Bala");
  EXPECT_TRUE(s.statTexts().first().endsWith("|3"));
  // The search started by typing has to end before the text changes, so that its answer does not
  // fall into the next step.
  ASSERT_TRUE(test::waitUntil([&] { return !s.isSearching(); }));
  s.searchField()->setText("nobody");
  EXPECT_EQ(s.bodyMessage(),
            "No Wallet Customers Found\nSearch for a customer by contact number above, tap their name, and assign an "
            "ID/Roll No to activate their wallet.");
  ASSERT_TRUE(test::waitUntil([&] { return s.clearButton()->isVisible(); }));
  QTest::mouseClick(s.clearButton(), Qt::LeftButton);
  EXPECT_TRUE(s.searchField()->text().isEmpty());
  EXPECT_EQ(m->rowCount(), 3);

  // Narrow: the cards stand one under the other and the table keeps its width.
  nav->resize(480, 760);
  QCoreApplication::processEvents();
  auto cards = s.statsArea()->findChildren<QFrame*>("statCard", Qt::FindDirectChildrenOnly);
  ASSERT_EQ(cards.size(), 3);
  // The new layout may need some turns of the event loop, hence the wait. A second card whose top
  // lies at or below the first one's top plus its height can only stand underneath it.
  EXPECT_TRUE(test::waitUntil([&] { return cards[1]->y() >= cards[0]->y() + cards[0]->sizeHint().height(); }));
  test::saveShot(*nav, "wallet-screen-narrow");
  // A scroll bar with a range means the columns are wider than the view, so they were not squeezed
  // to fit 480 pixels.
  EXPECT_TRUE(t->horizontalScrollBar()->maximum() > 0);
}

// Tells two states apart that are easy to confuse: a list that was read and is empty shows its
// totals as zero, while a list that could not be read shows no totals, since zeros would be taken
// for real balances.
TEST_F(WalletScreenTest, EmptyListAndUnreadableStore) {
  backend().on("GET", "/api/wallet", ScriptedResponse::json(QJsonArray{}));
  WalletScreen& s = open();
  EXPECT_EQ(s.statTexts(), (QStringList{"WALLET ACCOUNTS|0", "TOTAL AVAILABLE|" + R + "0.00", "TOTAL RECHARGED|" + R + "0.00"}));
  EXPECT_TRUE(s.bodyMessage().startsWith("No Wallet Customers Found"));

  // Neither the back end nor the local table: the error with a retry, no totals.
  backend().on("GET", "/api/wallet", ScriptedResponse::json(500, QJsonObject{}));
  // Failing the request alone would leave the local table as a source, so the table is dropped as
  // well; the fetch that follows then finds nothing to read from.
  QSqlDatabase db = test::runTask(DatabaseHelper::instance().database());
  ASSERT_TRUE(QSqlQuery(db).exec("DROP TABLE wallets"));
  test::runTask(ref->read(walletProvider).fetchWallets());
  QCoreApplication::processEvents();
  EXPECT_TRUE(s.bodyMessage().startsWith("Failed to load wallet list: ")) << s.bodyMessage().toStdString();
  EXPECT_TRUE(s.statTexts().isEmpty());
  EXPECT_TRUE(s.retryButton()->isVisible());
  test::saveShot(*nav, "wallet-screen-error");
  // The count is taken before the click, so that only a request caused by Retry ends the wait. The
  // answer stays a 500, and the test asks only that the list is requested again.
  const int before = backend().requestsTo("GET", "/api/wallet").size();
  QTest::mouseClick(static_cast<QPushButton*>(s.retryButton()), Qt::LeftButton);
  EXPECT_TRUE(test::waitUntil([&] { return backend().requestsTo("GET", "/api/wallet").size() > before; }));
}

// Walks the dialog through its two steps and sends three refills: two are refused and one is
// accepted. The dialog stays the same one throughout, so what was typed must survive a refusal.
TEST_F(WalletScreenTest, RefillAsksForThePasswordThenTheAmount) {
  WalletScreen& s = open();
  press(s, 0, "refill");
  auto* d = dialog<RefillDialog>(s);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->titleText(), "Accountant Permission");
  test::saveShot(*d, "wallet-refill-password");

  // Spaces only: Enter does nothing, Next says why.
  QTest::keyClicks(d->passwordField(), "  ");
  QTest::keyClick(d->passwordField(), Qt::Key_Return);
  EXPECT_TRUE(d->onPasswordStep());
  EXPECT_TRUE(d->errorText().isEmpty());
  QTest::mouseClick(d->nextButton(), Qt::LeftButton);
  EXPECT_EQ(d->errorText(), "Please enter accountant password");
  EXPECT_EQ(d->passwordField()->echoMode(), QLineEdit::Password);
  QTest::mouseClick(d->eyeButton(), Qt::LeftButton);
  EXPECT_EQ(d->passwordField()->echoMode(), QLineEdit::Normal);
  // The blanks around the password are there on purpose: further down the request must carry
  // "sesame", while the field still holds the text exactly as typed.
  d->passwordField()->setText("  sesame ");
  QTest::keyClick(d->passwordField(), Qt::Key_Return);
  ASSERT_FALSE(d->onPasswordStep());
  EXPECT_EQ(d->titleText(), "Refill Wallet");
  EXPECT_TRUE(d->errorText().isEmpty());

  // Chips add to the amount typed, paise and all; what is no amount counts as 0.
  struct Chip { const char* typed; int chip; const char* result; };
  for (const Chip& c : {Chip{"150.4", 100, "250.4"}, Chip{"abc", 500, "500"}, Chip{"", 2000, "2000"}, Chip{"99.6", 200, "299.6"}}) {
    // setText also puts in text that typing would be kept from, such as "abc", so the chips and
    // the confirm button are tested with it; the check on single keys comes further down.
    d->amountField()->setText(c.typed);
    QTest::mouseClick(static_cast<QPushButton*>(d->chip(c.chip)), Qt::LeftButton);
    EXPECT_EQ(d->amountField()->text(), c.result) << c.typed;
  }
  // Nothing above zero is sent.
  for (const char* bad : {"0", ""}) {
    d->amountField()->setText(bad);
    QTest::mouseClick(d->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(d->errorText(), "Please enter a valid amount greater than 0") << bad;
  }
  // Nor anything read loosely: an exponent, a third decimal, grouping, letters for digits.
  for (const char* bad : {"-5", "abc", "1e3", "10.005", "1,000", "5OO", "inf"}) {
    d->amountField()->setText(bad);
    QTest::mouseClick(d->confirmButton(), Qt::LeftButton);
    EXPECT_FALSE(d->errorText().isEmpty()) << bad;
    EXPECT_FALSE(d->onPasswordStep()) << bad;
  }
  // Typed by hand, a key that makes no amount never gets in, and the line says why.
  struct Typed {
    const char* before;
    const char* key;
  };
  // In each pair the first text is a good start of an amount and the key would spoil it: "10.00"
  // followed by 5 would make a third decimal. The field must keep the first text. Since the
  // message from the pair before is still up when the field is cleared, the check after typing the
  // first text also proves that good input takes the message away.
  for (const Typed& t : {Typed{"5", "O"}, Typed{"1", ","}, Typed{"10.00", "5"}, Typed{"1", "e"}, Typed{"5", "-"}}) {
    d->amountField()->clear();
    QTest::keyClicks(d->amountField(), t.before);
    EXPECT_TRUE(d->errorText().isEmpty()) << t.before;
    QTest::keyClicks(d->amountField(), t.key);
    EXPECT_EQ(d->amountField()->text(), t.before) << t.before << t.key;
    EXPECT_FALSE(d->errorText().isEmpty()) << t.before << t.key;
  }
  // All the refused amounts so far, from the button and from the keys, have sent nothing.
  EXPECT_TRUE(backend().requestsTo("POST", "/api/wallet/refill").isEmpty());
  test::saveShot(*d, "wallet-refill-amount");

  // A refusal about the password goes back to the password step, another stays.
  backend().once("POST", "/api/wallet/refill", ScriptedResponse::json(QJsonObject{{"error", "Daily limit reached"}}));
  // One-off answers are used up in the order they were given: the first confirm gets the daily
  // limit, the second the password refusal. The word is in capitals to show that the dialog looks
  // for it without regard to case.
  backend().once("POST", "/api/wallet/refill", ScriptedResponse::json(QJsonObject{{"error", "Wrong PASSWORD"}}));
  d->amountField()->setText("250");
  d->modeBox()->setCurrentText("UPI");
  d->notesField()->setText("  term fee ");
  QTest::mouseClick(d->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !d->errorText().isEmpty(); }));
  EXPECT_EQ(d->errorText(), "Daily limit reached");
  EXPECT_FALSE(d->onPasswordStep());
  QTest::mouseClick(d->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return d->onPasswordStep(); }));
  EXPECT_EQ(d->errorText(), "Wrong PASSWORD");
  EXPECT_EQ(d->passwordField()->text(), "  sesame ");
  test::saveShot(*d, "wallet-refill-refused");
  // This is the second of the two refused requests. Wallet 1 and customer 11 are both Asha's, and
  // the password and the notes have lost their outer blanks on the way out.
  const QJsonObject sent = lastBody("/api/wallet/refill");
  EXPECT_EQ(sent.value("wallet_id").toInt(), 1);
  EXPECT_EQ(sent.value("customer_id").toInt(), 11);
  EXPECT_EQ(sent.value("amount").toDouble(), 250);
  EXPECT_EQ(sent.value("password").toString(), "sesame");
  EXPECT_EQ(sent.value("payment_mode").toString(), "UPI");
  EXPECT_EQ(sent.value("authorized_by").toString(), "Accountant");
  EXPECT_EQ(sent.value("notes").toString(), "term fee");

  // Accepted: the dialog closes, a green note names the amount and holder.
  backend().once("POST", "/api/wallet/refill", ScriptedResponse::json(QJsonObject{{"message", "ok"}}));
  // Only Next is pressed again: the password was kept on the way back, and so were the amount and
  // the mode. The message below still says 250.00 though nothing was typed anew.
  QTest::mouseClick(d->nextButton(), Qt::LeftButton);
  // The guarded pointer turns null if the dialog is deleted, so the wait can end on a dialog that
  // is either hidden or gone without touching a dead object.
  QPointer<RefillDialog> gone(d);
  QTest::mouseClick(d->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !gone || !gone->isVisible(); }));
  ASSERT_TRUE(test::waitUntil([&] { return !snack().isEmpty(); }));
  EXPECT_EQ(snack(), R + "250.00 added to Asha Rao's wallet successfully!");
  EXPECT_EQ(snackKind(), SnackBar::Kind::Success);
}

// The refill asks what the shop's other accountant actions ask: once an
// admin password or an accountant PIN is set, any other entry is refused in
// the dialog itself, which sits framed over the dimmed screen.
TEST_F(WalletScreenTest, RefillIsGuardedAsTheOtherAccountantActions) {
  // The second case builds on the first: the admin password stays set and a PIN comes on top. Its
  // wrong entry is "shop-9", the very password that opened the dialog in the first case, so it
  // proves that a set PIN takes the password's place here. The two cases also expect different
  // words of refusal.
  struct Case {
    const char* what;
    const char* adminPassword;
    const char* accountantPin;
    const char* wrong;
    const char* right;
    const char* refusal;
  } cases[] = {
      {"admin password only", "shop-9", "", "anything", "shop-9", "Incorrect Password / PIN!"},
      {"accountant PIN set too", "shop-9", "2468", "shop-9", "2468", "Invalid PIN"},
  };
  WalletScreen& s = open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& permissions = ref->read(permissionsProvider);
    test::runTask(permissions.setAdminPin(QString::fromLatin1(c.adminPassword)));
    // An empty PIN text stands for "none set", so the call is left out and the first case runs
    // with the admin password alone.
    if (*c.accountantPin) test::runTask(permissions.setAccountantPin(QString::fromLatin1(c.accountantPin)));
    s.showRefillDialog(s.shownHolders().first());
    auto* d = dialog<RefillDialog>(s);
    ASSERT_TRUE(d);
    auto* framed = qobject_cast<InWindowDialog*>(d);
    EXPECT_TRUE(framed && framed->isInWindow()) << "framed over the dimmed screen, as every other dialog";
    QTest::keyClicks(d->passwordField(), QString::fromLatin1(c.wrong));
    QTest::keyClick(d->passwordField(), Qt::Key_Return);
    EXPECT_TRUE(d->onPasswordStep());
    EXPECT_EQ(d->errorText(), QString::fromLatin1(c.refusal));
    EXPECT_TRUE(snack().isEmpty()) << "the refusal is said in the dialog: " << snack().toStdString();
    // setText replaces the wrong entry; typing would have added to it.
    d->passwordField()->setText(QString::fromLatin1(c.right));
    QTest::mouseClick(d->nextButton(), Qt::LeftButton);
    EXPECT_FALSE(d->onPasswordStep());
    EXPECT_TRUE(d->errorText().isEmpty());
    test::saveShot(*nav, QStringLiteral("wallet-refill-guarded"));
    QPointer<RefillDialog> gone(d);
    d->reject();
    // The next case looks for a RefillDialog again and must not find this one, so its end is
    // awaited.
    ASSERT_TRUE(test::waitUntil([&] { return !gone || !gone->isVisible(); }));
  }
}

// A dropped answer leaves it open whether the back end stored the refill. The bar must therefore
// name the amount as a warning, neither reporting success nor calling it refused.
TEST_F(WalletScreenTest, ARefillWithoutAnAnswerIsNotCalledDone) {
  WalletScreen& s = open();
  backend().on("POST", "/api/wallet/refill", ScriptedResponse::dropped());
  s.showRefillDialog(s.shownHolders().first());
  auto* d = dialog<RefillDialog>(s);
  ASSERT_TRUE(d);
  d->passwordField()->setText("pw");
  QTest::mouseClick(d->nextButton(), Qt::LeftButton);
  d->amountField()->setText("100");
  QTest::mouseClick(d->confirmButton(), Qt::LeftButton);
  // The limit is set at 15 seconds because the request first has to fail before the screen has
  // anything to say.
  ASSERT_TRUE(test::waitUntil([&] { return !snack().isEmpty(); }, 15000));
  EXPECT_FALSE(snack().contains("successfully")) << snack().toStdString();
  EXPECT_TRUE(snack().contains(R + "100.00"));
  EXPECT_EQ(snackKind(), SnackBar::Kind::Warning);
}

// Runs the freeze button through accepted, refused, unanswered and cancelled. The colour follows
// the new state of the card and not the success of the request: a card that was frozen as asked is
// reported in the Error kind, a reactivated one in the Success kind.
TEST_F(WalletScreenTest, FreezeAndUnfreezeShowTheStoresAnswer) {
  WalletScreen& s = open();
  // An empty text means that the wording is left open: such a case only wants some message, in the
  // Error kind, that is not the one for a frozen card. Where the back end sends its own message it
  // wins ("Card locked"); without one the screen uses its own ("Card frozen").
  struct Case { int row; QJsonObject answer; int status; bool confirm; QString text; SnackBar::Kind kind; };
  const QList<Case> cases = {
      {0, QJsonObject{{"message", "Card locked"}}, 200, true, "Card locked", SnackBar::Kind::Error},
      {0, QJsonObject{}, 200, true, "Card frozen", SnackBar::Kind::Error},
      {1, QJsonObject{}, 200, true, "Card reactivated", SnackBar::Kind::Success},
      {0, QJsonObject{{"error", "Not allowed"}}, 403, true, "", SnackBar::Kind::Error},
      {0, QJsonObject{}, 0, true, "", SnackBar::Kind::Error},
      // Cancelled: its scripted answer is never asked for, so it comes last.
      {0, QJsonObject{}, 200, false, "", SnackBar::Kind::Error},
  };
  for (const Case& c : cases) {
    SnackBar::hideCurrent(nav.get());
    backend().clearRequests();
    // Status 0: the back end is out of reach.
    backend().once("POST", "/api/wallet/toggle-freeze",
                   c.status == 0 ? ScriptedResponse::dropped() : ScriptedResponse::json(c.status, c.answer));
    // Copied before the click, because the list can change once the answer is in. The expected
    // request follows from this copy: it must ask for the opposite of the state that was listed.
    const WalletCustomer holder = s.shownHolders().at(c.row);
    press(s, c.row, "freeze");
    QDialog* d = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (d = s.findChild<QDialog*>("FreezeDialog")) && d->isVisible(); }));
    if (c.row == 0 && c.confirm && c.text == "Card locked") test::saveShot(*d, "wallet-freeze-dialog");
    if (!c.confirm) {
      d->reject();
      // Nothing happens after a cancel that could be waited for, so the test gives a wrongly sent
      // request a short time to show up before it looks.
      QTest::qWait(50);
      EXPECT_TRUE(backend().requestsTo("POST", "/api/wallet/toggle-freeze").isEmpty());
      continue;
    }
    QTest::mouseClick(d->findChild<AppButton*>("confirmFreeze"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !snack().isEmpty(); })) << c.text.toStdString();
    const QJsonObject body = lastBody("/api/wallet/toggle-freeze");
    EXPECT_EQ(body.value("freeze").toBool(), !holder.isFrozen);
    EXPECT_EQ(body.value("wallet_id").toInt(), holder.id);
    if (c.status == 200) {
      EXPECT_EQ(snack(), c.text);
    } else {
      EXPECT_FALSE(snack().isEmpty());
      EXPECT_NE(snack(), "Card frozen");
      // Refused or unanswered, the holder stays listed as the back end holds it.
      ASSERT_GT(s.shownHolders().size(), c.row);
      EXPECT_EQ(s.shownHolders().at(c.row).id, holder.id);
      EXPECT_EQ(s.shownHolders().at(c.row).isFrozen, holder.isFrozen);
    }
    EXPECT_EQ(snackKind(), c.kind) << c.text.toStdString();
  }
}

// Opens the dialog twice, once for a holder and once for the shop, and checks that the link, the
// code on screen, the shared message and the clipboard agree with each other. Both sharing and
// copying must close the dialog.
TEST_F(WalletScreenTest, RechargePortalLinkQrCopyAndShare) {
  WalletScreen& s = open();
  // One holder: the roll number rides in the link, encoded.
  s.showRechargePortalDialog(s.shownHolders().first());
  auto* d = dialog<RechargePortalDialog>(s);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->titleText(), "Asha Rao's Recharge QR");
  // The space in "R 12" becomes %20, so the ID reads R%2012: an R, the encoded space and then 12.
  EXPECT_TRUE(d->link().endsWith("/recharge.php?id=R%2012")) << d->link().toStdString();
  EXPECT_TRUE(d->link().startsWith("https://"));
  // The code on screen reads back as the link.
  EXPECT_EQ(decodeBarcode(d->qrLabel()->pixmap().toImage()).value_or(QString()), d->link());
  test::saveShot(*d, "wallet-recharge-portal-holder");
  QTest::mouseClick(d->shareButton(), Qt::LeftButton);
  ASSERT_EQ(launcher->opened.size(), 1);
  const QUrl shared = launcher->opened.first();
  EXPECT_EQ(shared.path(), "/send");
  // Decoded fully, so that it can be compared with the plain text, line breaks and link included.
  const QString message = QUrlQuery(shared).queryItemValue("text", QUrl::FullyDecoded);
  EXPECT_EQ(message, "Dear Parent, recharge your child's canteen wallet online via UPI / Cards here for Asha Rao "
                     "(Roll No: R 12):\n" + d->link() + "\n\n- School Canteen Management");
  ASSERT_TRUE(test::waitUntil([&] { return !s.findChild<RechargePortalDialog*>(); }));

  // The shop's own page: no id, no name in the message; copy closes it with a note.
  launcher->answer = false;  // a link that cannot open still closes the dialog
  QTest::mouseClick(s.findChild<QPushButton*>("parentRechargeQr"), Qt::LeftButton);
  d = dialog<RechargePortalDialog>(s);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->titleText(), "Parent Recharge Portal");
  EXPECT_TRUE(d->link().endsWith("/recharge.php"));
  EXPECT_FALSE(d->shareMessage().contains(" for "));
  EXPECT_FALSE(d->shareMessage().contains("Roll No"));
  test::saveShot(*d, "wallet-recharge-portal-shop");
  // The link is kept in a local because the click closes the dialog, after which d must not be
  // used.
  const QString link = d->link();
  QTest::mouseClick(d->copyButton(), Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), link);
  EXPECT_EQ(snack(), "Recharge link copied to clipboard!");
  ASSERT_TRUE(test::waitUntil([&] { return !s.findChild<RechargePortalDialog*>(); }));
}

// Shows how the passbook reads incomplete movements, and which balance stands at its top: that of
// the first movement if there is one, otherwise the holder's own.
TEST_F(WalletScreenTest, PassbookRowsAndBalance) {
  backend().on("GET", "/api/wallet/transactions",
               ScriptedResponse::json(QJsonArray{
                   QJsonObject{{"type", "PURCHASE"}, {"amount", -35}, {"balance_after", 0}, {"bill_number", "B-9"},
                               {"created_at", "2025-05-29T09:07:00"}},
                   QJsonObject{{"type", "refill"}, {"amount", 5}, {"balance_after", 35}},
                   QJsonObject{{"type", "REFILL"}, {"amount", 30}, {"balance_after", 30}, {"payment_mode", "UPI"},
                               {"created_at", "not a date"}},
                   QJsonObject{{"amount", 10}, {"balance_after", 10}},
               }));
  WalletScreen& s = open();
  press(s, 0, "history");
  PassbookView* view = nullptr;
  ASSERT_TRUE(test::waitUntil([&] { return (view = nav->window()->findChild<PassbookView*>()) && !view->isLoading(); }));
  // The first movement's balance, even zero, beats the holder's own.
  EXPECT_EQ(view->balanceText(), R + "0.00");
  // Only the exact type "REFILL" or a missing type counts as money in; "refill" in small letters
  // is listed as a purchase. The sign comes from that kind and not from the amount, so -35 shows
  // as -35.00 and 5 as -5.00. A refill without a mode reads as Cash. A missing date leaves its
  // place blank, while one that cannot be read is shown as 30 May 2025, 09:00 AM.
  EXPECT_EQ(view->rowTexts(),
            (QStringList{"Purchase / Bill | -" + R + "35.00 | Bill #: B-9 | 29 May 2025, 09:07 AM | Bal: " + R + "0.00",
                         "Purchase / Bill | -" + R + "5.00 |  |  | Bal: " + R + "35.00",
                         "Refill (UPI) | +" + R + "30.00 |  | 30 May 2025, 09:00 AM | Bal: " + R + "30.00",
                         "Refill (Cash) | +" + R + "10.00 |  |  | Bal: " + R + "10.00"}));
  const auto query = backend().requestsTo("GET", "/api/wallet/transactions").last().query;
  EXPECT_EQ(query.queryItemValue("wallet_id"), "1");
  EXPECT_EQ(query.queryItemValue("customer_id"), "11");
  test::saveShot(*AppBottomSheet::current(&s), "wallet-passbook");
  AppBottomSheet::current(&s)->finish({});

  // No movements: the holder's balance and the empty line.
  backend().on("GET", "/api/wallet/transactions", ScriptedResponse::json(QJsonArray{}));
  s.showTransactionHistory(s.shownHolders().at(1));
  // The view of the sheet just closed may still be found for a while, with a balance of 0.00.
  // Looking it up again on each poll and waiting for Bala's 10.00 makes sure that the checks below
  // read the new one.
  ASSERT_TRUE(test::waitUntil([&] {
    view = nav->window()->findChild<PassbookView*>();
    return view && !view->isLoading() && view->balanceText() == R + "10.00";
  }));
  EXPECT_EQ(view->emptyText(), "No transactions yet");
}

// Covers the way from a typed number to the profile for two kinds of hit. One is a customer the
// local table holds, whose local record is used; the other is unknown there, so the customer is
// built from the hit itself, whose id is a string and whose fields have other names.
TEST_F(WalletScreenTest, SearchSuggestionsOpenTheProfileInWalletMode) {
  // One customer known locally; the search also finds one the table lacks.
  test::runTask(DatabaseHelper::instance().replaceAllCustomers(
      {QVariantMap{{"id", 40}, {"full_name", "Local Kiran"}, {"mobile_number", "9811111111"}, {"id_no", "K-1"},
                   {"created_at", "2025-01-01"}}}));
  backend().on("GET", "/api/wallet/search",
               ScriptedResponse::json(QJsonArray{
                   QJsonObject{{"id", 40}, {"name", "Kiran"}, {"phone", "9811111111"}, {"is_wallet_customer", 1}},
                   QJsonObject{{"id", "77"}, {"full_name", "Meena"}, {"mobile_number", "9822222222"},
                               {"email_address", "m@x.in"}, {"rfid_qr_code", "CARD9"}},
               }));
  QList<Customer> opened;
  // Stands in for the profile page: it notes the customer and returns at once, as if the profile
  // had been closed right away. What the screen does after the profile therefore follows directly.
  // The list is held by reference, so TearDown has to take this opener out again.
  WalletScreen::setProfileOpener([&opened](Navigator&, Customer c) -> QCoro::Task<void> {
    opened << c;
    co_return;
  });
  WalletScreen& s = open();
  QTest::keyClicks(s.searchField(), "98");
  ASSERT_TRUE(test::waitUntil([&] { return s.suggestions().size() == 2 && !s.isSearching(); }));
  EXPECT_EQ(backend().requestsTo("GET", "/api/wallet/search").last().query.queryItemValue("q"), "98");
  auto chip = [&](int row) {
    return s.suggestionList()->itemWidget(s.suggestionList()->item(row))->findChild<QLabel*>("suggestionChip")->text();
  };
  // Neither hit carries an id_no. The first is marked as a wallet customer and so gets the ID
  // label with nothing after it; the second gets the call to assign one.
  EXPECT_EQ(chip(0), "ID: ");
  EXPECT_EQ(chip(1), "No ID (Click to Assign)");
  test::saveShot(*nav, "wallet-search-suggestions");

  // A customer without an ID: the warning, the profile all the same, built from the hit.
  const int fetchesBefore = backend().requestsTo("GET", "/api/wallet").size();
  QListWidgetItem* meena = s.suggestionList()->item(1);
  QTest::mouseClick(s.suggestionList()->viewport(), Qt::LeftButton, {},
                    s.suggestionList()->visualItemRect(meena).center());
  ASSERT_TRUE(test::waitUntil([&] { return opened.size() == 1; }));
  EXPECT_EQ(snack(), "ID / Roll No is mandatory to qualify this customer for Wallet. Please fill the ID field.");
  EXPECT_EQ(opened[0].id, 77);
  EXPECT_EQ(opened[0].fullName, "Meena");
  EXPECT_EQ(opened[0].mobileNumber, "9822222222");
  EXPECT_EQ(opened[0].emailAddress, "m@x.in");
  EXPECT_EQ(opened[0].rfidQrCode, "CARD9");
  // Coming back from the profile reloads the wallet list, as an ID may have been given there, and
  // empties the search.
  ASSERT_TRUE(test::waitUntil([&] { return backend().requestsTo("GET", "/api/wallet").size() > fetchesBefore; }));
  EXPECT_TRUE(s.searchField()->text().isEmpty());
  EXPECT_TRUE(s.suggestions().isEmpty());

  // A customer in the local table opens with the local record.
  SnackBar::hideCurrent(nav.get());
  // Called directly, without the list. The ID has blanks around it and still counts as present, so
  // no warning appears, and the name shows that the local record was preferred to the hit's
  // "Kiran".
  test::runTask(s.handleCustomerSelection(QJsonObject{{"id", 40}, {"name", "Kiran"}, {"id_no", " K-1 "}}));
  ASSERT_EQ(opened.size(), 2);
  EXPECT_EQ(opened[1].fullName, "Local Kiran");
  EXPECT_TRUE(snack().isEmpty());
}

// What needs a person waits in one banner: a refill without a clear answer
// (beside the balance, not in it) and a payment refused after the bill went
// out. Each is settled once, by a pick and a click.
TEST_F(WalletScreenTest, MovesWaitingOnAPersonAreSettledFromTheBanner) {
  money_moves::resetForTesting();
  ASSERT_TRUE(money_moves::add(QLatin1String(money_moves::kWalletKey),
                               QJsonObject{{"ref", "R-1"}, {"kind", "refill"}, {"holder", "c_11"}, {"customer_id", 11},
                                           {"wallet_id", 1}, {"amount", 200}, {"state", "unconfirmed"},
                                           {"created_at", 1748595600000.0}}));
  ASSERT_TRUE(not_delivered::add(refusedPayment()));
  backend().on("POST", "/api/wallet/pay", ScriptedResponse::json(QJsonObject{{"success", true}}));
  // The refused bill's passbook: it took nothing from the wallet yet.
  backend().on("GET", "/api/wallet/transactions", ScriptedResponse::json(QJsonArray{}));
  WalletScreen& s = open();

  ASSERT_TRUE(s.movesBanner()->isVisible());
  // The unconfirmed refill is listed before the refused payment; the steps below pick the rows by
  // that order.
  ASSERT_EQ(s.movesView()->model()->rowCount(), 2);
  EXPECT_TRUE(s.movesView()->model()->index(0, 0).data().toString().contains("200.00 refill unconfirmed"));
  EXPECT_TRUE(s.movesView()->model()->index(1, 0).data().toString().contains("Insufficient balance"));
  EXPECT_EQ(cellText(s.table(), 0, 3), R + "250.50 (" + R + "200.00 refill unconfirmed)");
  QApplication::processEvents();
  test::saveShot(*nav, "wallet-moves-banner");

  // The buttons act on the selected row, and which of them are shown depends on its kind: charging
  // a bill again makes no sense for a refill.
  s.movesView()->setCurrentIndex(s.movesView()->model()->index(0, 0));
  EXPECT_FALSE(s.moveButton("chargeAgain")->isVisible());
  QTest::mouseClick(s.moveButton("applied"), Qt::LeftButton);
  EXPECT_TRUE(test::waitUntil([&] { return s.movesView()->model()->rowCount() == 1; }));
  EXPECT_TRUE(queue("pending_wallet_moves").isEmpty());
  EXPECT_TRUE(backend().requestsTo("POST", "/api/wallet/refill").isEmpty());

  // The settled refill has left the list, so row 0 is now the refused payment.
  s.movesView()->setCurrentIndex(s.movesView()->model()->index(0, 0));
  ASSERT_TRUE(s.moveButton("chargeAgain")->isEnabled());
  QTest::mouseClick(s.moveButton("chargeAgain"), Qt::LeftButton);
  // Checked right after the click, before the answer can be handled: the button has to be off as
  // soon as the first press is taken, or a quick second press could charge the bill twice.
  EXPECT_FALSE(s.moveButton("chargeAgain")->isEnabled()) << "a second press while the first runs";
  EXPECT_TRUE(test::waitUntil([&] { return !s.movesBanner()->isVisible(); }));
  // The banner lets the entry go before the payment is sent: the answer's
  // message marks the end.
  ASSERT_TRUE(test::waitUntil([&] { return snack().contains("B-5"); })) << snack().toStdString();
  EXPECT_EQ(snackKind(), SnackBar::Kind::Success);
  EXPECT_EQ(backend().requestsTo("POST", "/api/wallet/pay").size(), 1);
}


// A refund owed, a refund of a cancelled bill and the charge of a restored
// one whose holder no wallet matches (no customer id, a phone nobody holds)
// wait for a person: listed with their bill and why, with no passbook to
// open, they hold up no other holder's move, and "Applied" takes each off the
// list for good.
TEST_F(WalletScreenTest, MovesOfAHolderNobodyHoldsAreListedWithWhyAndSettledByAPerson) {
  money_moves::resetForTesting();
  const QJsonObject nobody = wallet_refunds::holderFields(0, "", "9999900000");
  ASSERT_TRUE(wallet_refunds::owe("B-6", nobody, 2500));
  ASSERT_TRUE(wallet_refunds::giveBack("B-9", false, nobody));
  // The charge for the restored bill takes two calls in this order: the first announces the change
  // of status, the second reports it as done.
  wallet_refunds::statusStepStarting("B-8", "Completed", nobody);
  wallet_refunds::billStatusChanged("B-8", "Completed", true, nobody);
  // Asha's charge of another bill, behind them in the journal.
  ASSERT_TRUE(wallet_refunds::journalCharge(
      wallet_refunds::chargeMove("B-10", wallet_refunds::holderFields(11, "R 12", "9800000001"), 20, "B-10"), true));
  backend().on("POST", "/api/wallet/pay", ScriptedResponse::json(QJsonObject{{"success", true}}));
  backend().on("GET", "/api/wallet/transactions", ScriptedResponse::json(QJsonArray{}));
  WalletScreen& s = open();
  WalletNotifier& wallets = ref->read(walletProvider);

  test::runTask(wallets.deliverPendingMoves());
  // The single payment is Asha's for B-10. It was journalled last, so it got through although the
  // moves before it cannot be delivered.
  EXPECT_EQ(backend().requestsTo("POST", "/api/wallet/pay").size(), 1) << "a move waiting for a person held up a payment";
  const QString why = " (waiting: no wallet holder has phone 9999900000)";
  const auto row = [&](int r) { return s.movesView()->model()->index(r, 0).data().toString(); };
  // The reason is added to the rows in the course of the delivery, so the wait is for the text and
  // not only for the number of rows.
  ASSERT_TRUE(test::waitUntil([&] { return s.movesView()->model()->rowCount() == 3 && row(1).endsWith(why); }))
      << row(1).toStdString();
  EXPECT_EQ(row(0), "Refund owed: " + R + "25.00 to 9999900000 for bill B-6" + why);
  EXPECT_TRUE(row(1).startsWith("Refund pending: 9999900000 for bill B-9")) << row(1).toStdString();
  EXPECT_EQ(row(2), "Charge pending: 9999900000 for restored bill B-8; the amount is read from the passbook as soon "
                    "as it can be" + why);
  test::saveShot(*nav, "wallet-moves-waiting-for-a-person");

  // The bills stand in the order in which the banner lists them. Each one settled drops out, so
  // the next is again at row 0.
  for (const char* bill : {"B-6", "B-9", "B-8"}) {
    SCOPED_TRACE(bill);
    s.movesView()->setCurrentIndex(s.movesView()->model()->index(0, 0));
    EXPECT_FALSE(s.moveButton("passbook")->isEnabled()) << "no holder has this passbook";
    EXPECT_FALSE(s.moveButton("payRefund")->isVisible());
    EXPECT_FALSE(s.moveButton("sendAgain")->isVisible());
    ASSERT_TRUE(s.moveButton("applied")->isVisible());
    ASSERT_TRUE(s.moveButton("applied")->isEnabled());
    QTest::mouseClick(s.moveButton("applied"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return snack().contains(bill); })) << snack().toStdString();
    EXPECT_EQ(snackKind(), SnackBar::Kind::Success);
    // Without this the next wait could end on a bar that is still up from the bill before.
    SnackBar::hideCurrent(nav.get());
  }
  EXPECT_TRUE(test::waitUntil([&] { return !s.movesBanner()->isVisible(); }));
  // Settled: a second cancel press and the next delivery bring nothing back.
  ASSERT_TRUE(wallet_refunds::giveBack("B-9", false, nobody));
  test::runTask(wallets.deliverPendingMoves());
  EXPECT_TRUE(queue("pending_wallet_moves").isEmpty());
  EXPECT_TRUE(backend().requestsTo("POST", "/api/wallet/refill").isEmpty());
  EXPECT_EQ(backend().requestsTo("POST", "/api/wallet/pay").size(), 1);
  ASSERT_TRUE(test::waitUntil([&] { return !wallets.state().isLoading(); }));
}

// A payment the back end refused after the bill went out can be turned into
// a credit bill from the banner: the bill changes once, the wallet is not
// charged, and a refused change leaves the entry waiting with the reason.
TEST_F(WalletScreenTest, ARefusedPaymentMovedToCreditBecomesACreditBillOnce) {
  money_moves::resetForTesting();
  ASSERT_TRUE(not_delivered::add(refusedPayment()));
  // The order number is what links this bill to the refused payment; the id 55 is what the change
  // is sent to.
  QJsonObject bill{{"id", 55}, {"order_number", "B-5"}, {"payment_mode", "Wallet"}, {"total", 30}, {"subtotal", 30},
                   {"status", "Completed"}, {"customer_id", "Bala"}, {"created_at", "2025-05-30T10:00:00"}};
  backend().on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{bill}));
  // The refused entry knows the bill only by its number, so the orders are loaded first to have
  // the bill with its id at hand.
  test::runTask(ref->read(ordersProvider).fetchOrders());
  WalletScreen& s = open();
  ASSERT_EQ(s.movesView()->model()->rowCount(), 1);
  s.movesView()->setCurrentIndex(s.movesView()->model()->index(0, 0));
  ASSERT_TRUE(s.moveButton("moveToCredit")->isVisible());

  // The back end refuses the change: said in red, the entry stays for another try.
  backend().once("PUT", "/api/orders/55", ScriptedResponse::json(422, QJsonObject{{"error", "closed day"}}));
  QTest::mouseClick(s.moveButton("moveToCredit"), Qt::LeftButton);
  // Waits for the request and for the message together, since the request is recorded before its
  // refusal has reached the screen.
  ASSERT_TRUE(test::waitUntil([&] { return backend().requestsTo("PUT", "/api/orders/55").size() == 1 && !snack().isEmpty(); }));
  EXPECT_EQ(snackKind(), SnackBar::Kind::Error) << snack().toStdString();
  EXPECT_EQ(not_delivered::all().size(), 1);
  ASSERT_EQ(s.movesView()->model()->rowCount(), 1);
  SnackBar::hideCurrent(nav.get());

  // Accepted, slowly: a second press meanwhile sends nothing more.
  QJsonObject credit = bill;
  credit.insert("payment_mode", "Credit");
  auto slow = ScriptedResponse::json(credit);
  // Keeps the first change under way long enough for the second press to fall into it. The order
  // list is switched to the credit bill too, so that a refetch does not bring the old payment mode
  // back.
  slow.delayMs = 300;
  backend().on("PUT", "/api/orders/55", slow);
  backend().on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{credit}));
  const qsizetype fetchesBefore = backend().requestsTo("GET", "/api/orders").size();
  s.movesView()->setCurrentIndex(s.movesView()->model()->index(0, 0));
  QTest::mouseClick(s.moveButton("moveToCredit"), Qt::LeftButton);
  EXPECT_FALSE(s.moveButton("moveToCredit")->isEnabled()) << "a second press while the first runs";
  QTest::mouseClick(s.moveButton("moveToCredit"), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !s.movesBanner()->isVisible(); }));
  ASSERT_TRUE(test::waitUntil([&] { return snack().contains("B-5"); })) << snack().toStdString();
  EXPECT_EQ(snackKind(), SnackBar::Kind::Success);
  // One refused change and one accepted: the second press of the slow round has added none.
  EXPECT_EQ(backend().requestsTo("PUT", "/api/orders/55").size(), 2);
  EXPECT_EQ(backend().requestsTo("PUT", "/api/orders/55").last().json().toObject().value("payment_mode").toString(), "Credit");
  EXPECT_TRUE(backend().requestsTo("POST", "/api/wallet/pay").isEmpty()) << "the wallet was charged after all";
  EXPECT_TRUE(not_delivered::all().isEmpty());
  // The list's own refetch after the change ends before the test does.
  ASSERT_TRUE(test::waitUntil([&] {
    const auto orders = ref->read(ordersProvider).state().valueOrNull().value_or(QList<OrderModel>());
    return backend().requestsTo("GET", "/api/orders").size() > fetchesBefore && !orders.isEmpty() &&
           orders.first().paymentMode == "Credit" && !ref->read(ordersProvider).state().isLoading();
  }));
}

// A refund owed for a bill given back is paid from the banner, as a refill
// on the accountant's password: a dismissed dialog sends nothing, and a
// second press while the refill travels sends nothing more.
TEST_F(WalletScreenTest, ARefundOwedIsPaidFromTheBannerOnTheAccountantsPassword) {
  money_moves::resetForTesting();
  // The refund is owed in paise and sent in rupees: 4000 here becomes the amount 40 in the request
  // checked at the end. The scripted balance fits as well: 250.50 + 40 = 290.50.
  ASSERT_TRUE(wallet_refunds::owe("B-7", wallet_refunds::holderFields(11, "R 12", "9800000001"), 4000));
  auto slow = ScriptedResponse::json(QJsonObject{{"id", 1}, {"customer_id", 11}, {"balance_after", 290.5}});
  slow.delayMs = 300;
  backend().on("POST", "/api/wallet/refill", slow);
  WalletScreen& s = open();

  ASSERT_TRUE(s.movesBanner()->isVisible());
  ASSERT_EQ(s.movesView()->model()->rowCount(), 1);
  EXPECT_EQ(s.movesView()->model()->index(0, 0).data().toString(), "Refund owed: " + R + "40.00 to Asha Rao for bill B-7");
  EXPECT_EQ(cellText(s.table(), 0, 3), R + "250.50") << "an unpaid refund moved the balance";
  s.movesView()->setCurrentIndex(s.movesView()->model()->index(0, 0));
  ASSERT_TRUE(s.moveButton("payRefund")->isVisible());
  EXPECT_FALSE(s.moveButton("applied")->isVisible());

  // Dismissed: nothing is sent and the refund stays owed.
  QTest::mouseClick(s.moveButton("payRefund"), Qt::LeftButton);
  AppDialog* d = dialog<AppDialog>(s);
  ASSERT_TRUE(d);
  // The button is already off while the password is being asked for, so a second dialog for the
  // same refund cannot be opened.
  EXPECT_FALSE(s.moveButton("payRefund")->isEnabled());
  QTest::mouseClick(d->findChildren<AppButton*>().first(), Qt::LeftButton);  // Cancel
  // The button coming back on marks the end of the cancelled attempt; only then does an empty
  // request log mean that nothing was sent.
  ASSERT_TRUE(test::waitUntil([&] { return s.moveButton("payRefund")->isEnabled(); }));
  EXPECT_TRUE(backend().requestsTo("POST", "/api/wallet/refill").isEmpty());

  QTest::mouseClick(s.moveButton("payRefund"), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return (d = s.findChild<AppDialog*>()) && d->isVisible(); }));
  auto* password = d->findChild<QLineEdit*>("refundPassword");
  ASSERT_TRUE(password);
  QTest::keyClicks(password, "acct-9");
  QTest::mouseClick(d->findChildren<AppButton*>().last(), Qt::LeftButton);  // Pay refund
  EXPECT_FALSE(s.moveButton("payRefund")->isEnabled()) << "a second press while the refill travels";
  QTest::mouseClick(s.moveButton("payRefund"), Qt::LeftButton);

  ASSERT_TRUE(test::waitUntil([&] { return snack().contains("B-7"); })) << snack().toStdString();
  EXPECT_EQ(snack(), "Refund of bill B-7 paid");
  EXPECT_EQ(snackKind(), SnackBar::Kind::Success);
  ASSERT_TRUE(test::waitUntil([&] { return !s.movesBanner()->isVisible(); }));
  EXPECT_EQ(backend().requestsTo("POST", "/api/wallet/refill").size(), 1);
  const QJsonObject body = lastBody("/api/wallet/refill");
  // The refund goes out on the same path as a refill, so the mode and the note are what tell it
  // from money taken in. The refund was owed to customer 11, and the request carries that holder's
  // wallet id, 1.
  EXPECT_EQ(body.value("payment_mode").toString(), "Refund");
  EXPECT_EQ(body.value("notes").toString(), "Refund of bill B-7");
  EXPECT_EQ(body.value("password").toString(), "acct-9");
  EXPECT_EQ(body.value("wallet_id").toInteger(), 1);
  EXPECT_EQ(body.value("amount").toDouble(), 40);
  EXPECT_TRUE(queue("pending_wallet_moves").isEmpty());
  // The list's reload after the refill ends before the test does.
  ASSERT_TRUE(test::waitUntil([&] { return !ref->read(walletProvider).state().isLoading(); }));
}

// A refund the back end refused (its holder known) stays owed with the back
// end's words, and can also be recorded as paid outside the wallet: clicked,
// "Applied" takes it off the list once, nothing more is sent.
TEST_F(WalletScreenTest, ARefusedRefundCanBeRecordedAsPaidOutsideTheWallet) {
  money_moves::resetForTesting();
  ASSERT_TRUE(wallet_refunds::owe("B-7", wallet_refunds::holderFields(11, "R 12", "9800000001"), 4000));
  // A standing answer: any attempt to pay this refund would be refused, and the single request
  // counted at the end is the one from the dialog.
  backend().on("POST", "/api/wallet/refill", ScriptedResponse::json(400, QJsonObject{{"error", "Insufficient balance"}}));
  WalletScreen& s = open();
  s.movesView()->setCurrentIndex(s.movesView()->model()->index(0, 0));
  EXPECT_FALSE(s.moveButton("applied")->isVisible()) << "a refund nobody tried to pay yet";

  QTest::mouseClick(s.moveButton("payRefund"), Qt::LeftButton);
  AppDialog* d = nullptr;
  ASSERT_TRUE(test::waitUntil([&] { return (d = s.findChild<AppDialog*>()) && d->isVisible(); }));
  QTest::keyClicks(d->findChild<QLineEdit*>("refundPassword"), "acct-9");
  QTest::mouseClick(d->findChildren<AppButton*>().last(), Qt::LeftButton);  // Pay refund
  // The message alone does not mean the attempt is over; the button being on again does, and the
  // row is read and picked only after that.
  ASSERT_TRUE(test::waitUntil([&] { return !snack().isEmpty() && s.moveButton("payRefund")->isEnabled(); }));
  EXPECT_EQ(snackKind(), SnackBar::Kind::Error) << snack().toStdString();
  SnackBar::hideCurrent(nav.get());
  ASSERT_EQ(s.movesView()->model()->rowCount(), 1);
  EXPECT_TRUE(s.movesView()->model()->index(0, 0).data().toString().contains("Insufficient balance"))
      << s.movesView()->model()->index(0, 0).data().toString().toStdString();

  s.movesView()->setCurrentIndex(s.movesView()->model()->index(0, 0));
  EXPECT_TRUE(s.moveButton("payRefund")->isVisible());
  ASSERT_TRUE(s.moveButton("applied")->isVisible()) << "only Pay refund, for ever";
  QTest::mouseClick(s.moveButton("applied"), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return snack().contains("B-7"); })) << snack().toStdString();
  EXPECT_EQ(snackKind(), SnackBar::Kind::Success);
  EXPECT_TRUE(test::waitUntil([&] { return !s.movesBanner()->isVisible(); }));
  EXPECT_TRUE(ref->read(walletProvider).refundsOwed().isEmpty());
  EXPECT_EQ(backend().requestsTo("POST", "/api/wallet/refill").size(), 1);
  ASSERT_TRUE(test::waitUntil([&] { return !ref->read(walletProvider).state().isLoading(); }));
}

// A refill refused once it had been queued waits on the banner with the back
// end's words. Its password went with the refusal, so "Send again" asks for
// it again in the refill's own dialog and sends the refill as it was taken,
// once, under a new reference; refused again, it stays listed and the dialog
// tries again. "Let go" takes the other off the list and sends nothing.
TEST_F(WalletScreenTest, ARefusedRefillIsSentAgainOnThePasswordAskedAgainOrLetGo) {
  money_moves::resetForTesting();
  WalletScreen& s = open();
  WalletNotifier& wallets = ref->read(walletProvider);
  // With a 429 the refills are not refused but stay queued. The 422 set afterwards is a refusal
  // for good: the delivery takes both out of the queue, and they appear on the banner as refused.
  backend().on("POST", "/api/wallet/refill", ScriptedResponse::json(429, QJsonObject{}));
  test::runTask(wallets.refillWallet(1, 11, 200, "pw-1", "UPI", "term fee"));
  test::runTask(wallets.refillWallet(2, 12, 50, "pw-2", "Cash", "Wallet Refill"));
  backend().on("POST", "/api/wallet/refill", ScriptedResponse::json(422, QJsonObject{{"error", "Refills are closed"}}));
  test::runTask(wallets.deliverPendingMoves());
  ASSERT_TRUE(queue("pending_wallet_moves").isEmpty());
  ASSERT_TRUE(test::waitUntil([&] { return s.movesView()->model()->rowCount() == 2; }));
  const auto row = [&](int i) { return s.movesView()->model()->index(i, 0).data().toString(); };
  EXPECT_TRUE(row(0).contains("Refills are closed")) << row(0).toStdString();
  // Both refills have been posted already, at the till and on delivery, so the later checks count
  // from here instead of from zero.
  const qsizetype postsBefore = backend().requestsTo("POST", "/api/wallet/refill").size();

  s.movesView()->setCurrentIndex(s.movesView()->model()->index(0, 0));
  EXPECT_FALSE(s.moveButton("chargeAgain")->isVisible()) << "offered to charge a refill as a bill";
  ASSERT_TRUE(s.moveButton("sendRefillAgain") && s.moveButton("letGo")) << "a refused refill that nothing resolves";
  ASSERT_TRUE(s.moveButton("sendRefillAgain")->isVisible());
  ASSERT_TRUE(s.moveButton("sendRefillAgain")->isEnabled());
  QTest::mouseClick(s.moveButton("sendRefillAgain"), Qt::LeftButton);
  auto* d = dialog<RefillDialog>(s);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->onPasswordStep());
  EXPECT_FALSE(s.moveButton("letGo")->isEnabled()) << "a second action while the dialog is open";

  // Refused again: the words in the dialog, the refill still listed.
  backend().once("POST", "/api/wallet/refill", ScriptedResponse::json(422, QJsonObject{{"error", "Wrong password"}}));
  QTest::keyClicks(d->passwordField(), "guess");
  // Next sends at once: the amount, mode and notes are those of the refill as it was taken, so the
  // dialog has no amount step to go through here.
  QTest::mouseClick(d->nextButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !d->errorText().isEmpty(); }));
  EXPECT_EQ(d->errorText(), "Wrong password");
  // Still two: the refused attempt has neither removed the refill from the list nor added a second
  // entry for it.
  EXPECT_EQ(wallets.refusedMoves().size(), 2);

  backend().on("POST", "/api/wallet/refill", ScriptedResponse::json(QJsonObject{{"id", 1}, {"customer_id", 11}}));
  d->passwordField()->setText("pw-again");
  QPointer<RefillDialog> gone(d);
  QTest::mouseClick(d->nextButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !gone || !gone->isVisible(); }));
  ASSERT_TRUE(test::waitUntil([&] { return !snack().isEmpty(); }));
  EXPECT_EQ(snackKind(), SnackBar::Kind::Success) << snack().toStdString();
  ASSERT_TRUE(test::waitUntil([&] { return s.movesView()->model()->rowCount() == 1; }));
  const auto posts = backend().requestsTo("POST", "/api/wallet/refill");
  // Two more requests: the one with the wrong password and the one accepted.
  ASSERT_EQ(posts.size(), postsBefore + 2);
  const QJsonObject sent = posts.last().json().toObject();
  EXPECT_EQ(sent.value("password").toString(), "pw-again");
  EXPECT_EQ(sent.value("wallet_id").toInt(), 1);
  EXPECT_EQ(sent.value("amount").toDouble(), 200);
  EXPECT_EQ(sent.value("payment_mode").toString(), "UPI");
  EXPECT_EQ(sent.value("notes").toString(), "term fee");
  // Compares the last two attempts. Each goes out under its own reference, so the accepted one is
  // not taken for a repeat of the refused one.
  EXPECT_NE(posts.last().header("Idempotency-Key"), posts.at(posts.size() - 2).header("Idempotency-Key"));
  EXPECT_TRUE(queue("pending_wallet_moves").isEmpty());
  // The day's money holds the refill sent again, once.
  const QJsonArray taken = queue("wallet_refills_taken");
  // Refused refills do not count as money taken, so of the ₹200 and the ₹50 only the one sent
  // again is there: 200 rupees, 20000 paise.
  ASSERT_EQ(taken.size(), 1);
  EXPECT_EQ(taken.first().toObject().value("paise").toInteger(), 20000);

  SnackBar::hideCurrent(nav.get());
  // What is left is Bala's refill of 50. Letting it go changes neither the number of requests nor
  // the day's money, as checked below.
  s.movesView()->setCurrentIndex(s.movesView()->model()->index(0, 0));
  ASSERT_TRUE(s.moveButton("letGo")->isVisible());
  QTest::mouseClick(s.moveButton("letGo"), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !s.movesBanner()->isVisible(); }));
  EXPECT_TRUE(wallets.refusedMoves().isEmpty());
  EXPECT_EQ(backend().requestsTo("POST", "/api/wallet/refill").size(), postsBefore + 2);
  EXPECT_EQ(queue("wallet_refills_taken").size(), 1);
  ASSERT_TRUE(test::waitUntil([&] { return !wallets.state().isLoading(); }));
}

// A refund known only by its bill's phone opens the passbook of the holder
// who has that phone.
TEST_F(WalletScreenTest, OpenPassbookOfAMoveKnownByPhoneFindsItsHolder) {
  money_moves::resetForTesting();
  // Customer id 0 and a blank ID leave the phone as the only way to the holder. It is Bala's, so
  // the row shows his name instead of the number.
  ASSERT_TRUE(wallet_refunds::owe("B-4", wallet_refunds::holderFields(0, "", "9800000002"), 1500));
  backend().on("GET", "/api/wallet/transactions", ScriptedResponse::json(QJsonArray{}));
  WalletScreen& s = open();
  ASSERT_EQ(s.movesView()->model()->rowCount(), 1);
  EXPECT_EQ(s.movesView()->model()->index(0, 0).data().toString(), "Refund owed: " + R + "15.00 to Bala for bill B-4");
  s.movesView()->setCurrentIndex(s.movesView()->model()->index(0, 0));
  EXPECT_TRUE(s.moveButton("payRefund")->isVisible());
  EXPECT_FALSE(s.moveButton("applied")->isVisible()) << "a refund that can be paid was offered to settle by hand";

  ASSERT_TRUE(s.moveButton("passbook")->isEnabled());
  QTest::mouseClick(s.moveButton("passbook"), Qt::LeftButton);
  PassbookView* view = nullptr;
  ASSERT_TRUE(test::waitUntil([&] { return (view = nav->window()->findChild<PassbookView*>()) && !view->isLoading(); }));
  // The passbook has no movements, so this is Bala's own balance from the wallet list.
  EXPECT_EQ(view->balanceText(), R + "10.00");
  ASSERT_FALSE(backend().requestsTo("GET", "/api/wallet/transactions").isEmpty());
  const auto query = backend().requestsTo("GET", "/api/wallet/transactions").last().query;
  // Both ids come from the holder that was found: the move itself carried no wallet and only a 0
  // for the customer, and a request with those would not have asked for Bala's passbook.
  EXPECT_EQ(query.queryItemValue("wallet_id"), "2");
  EXPECT_EQ(query.queryItemValue("customer_id"), "12");
  AppBottomSheet::current(&s)->finish({});
}

}  // namespace
}  // namespace tallimor
