/*
 * Drives the clients screen through real mouse and key events against a scripted back end, and
 * checks what it lists, stores, sends and says. A test opens the screen through the fixture, finds
 * a dialog by its object name, types and presses, then waits on a condition, because answers
 * arrive through the event loop. Back-end replies are queued before the press that needs them, and
 * the recorded requests are compared afterwards. Provider state, preferences and the request log
 * outlive a reopened screen within one test, so counts are taken as differences and a shown
 * message is hidden before the next one is awaited.
 */
#include "features/clients/screens/client_details_screen.h"

#include "core/database/database_helper.h"
#include "core/network/sync_fixture.h"
#include "core/platform/printer_transport.h"
#include "core/providers/receipt_settings_provider.h"
#include "core/providers/shop_profile_provider.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_button.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/clients/data/deducted_slip.h"
#include "features/clients/dialogs/client_dialogs.h"
#include "features/clients/providers/clients_provider.h"
#include "features/printing/print_job_queue.h"
#include "features/settings/providers/printer_provider.h"
#include "support/fake_network_printer.h"
#include "support/screen_shots.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace tallimor {
namespace {

using test::ScriptedResponse;

// The client id is repeated inside the line because a product change is sent with both the line's
// id and its client's id; pass the id of the client that encloses it.
QJsonObject lineJson(int id, int client, const char* name, double q) {
  return QJsonObject{{"id", id}, {"client_id", client}, {"product_name", name}, {"quantity", q}};
}

// Three shapes the tests lean on: a client with several lines and a linked customer id, one with a
// single line, and a nameless one with none. "Valley Buns" under Hostel Mess is deliberate in
// effect: a search for "valley" has to match one client by its name and the other by its product.
// Changing a name, quantity or the order breaks many expected strings below.
QJsonArray clientsJson() {
  return QJsonArray{
      QJsonObject{{"id", 1}, {"name", "Green Valley School"}, {"phone", "9800000001"}, {"customer_id", 40},
                  {"products", QJsonArray{lineJson(11, 1, "Idly", 200), lineJson(12, 1, "Vada", 2.5), lineJson(13, 1, "Tea", 30)}}},
      QJsonObject{{"id", 2}, {"name", "Hostel Mess"}, {"products", QJsonArray{lineJson(21, 2, "Valley Buns", 12)}}},
      QJsonObject{{"id", 3}, {"name", ""}, {"products", QJsonArray{}}},
  };
}

// Owns the window under test on top of the base fixture's container, preferences, clock and back
// end. Tests hold plain references into that window, so they last only until the next open() or
// reset of nav.
class ClientBoardTest : public test::SyncTest {
 protected:
  // The base runs first because backend() belongs to it. The list reply stands for the whole test
  // and stays the same whatever is sent, so a test that needs the list to change must replace it.
  void SetUp() override {
    SyncTest::SetUp();
    AppTheme::apply(*qApp);
    backend().on("GET", "/api/clients", ScriptedResponse::json(QJsonObject{{"data", clientsJson()}}));
  }
  // The window goes before the base fixture, since its screen was built with a reference to the
  // container the base provides.
  void TearDown() override {
    nav.reset();
    SyncTest::TearDown();
  }
  // Builds a new window and screen over the same container and waits until the list is drawn. The
  // earlier window is destroyed first, so a reference returned by a previous call must not be used
  // again.
  ClientDetailsScreen& open(int width = 1100) {
    nav.reset();
    nav = std::make_unique<Navigator>();
    nav->setRoot([this](Navigator& n) { return new ClientDetailsScreen(*ref, n); });
    nav->resize(width, 760);
    nav->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(nav.get()));
    auto& s = *qobject_cast<ClientDetailsScreen*>(nav->top());
    // Both conditions matter: the loading view must be gone and two list reads recorded, so a test
    // does not start pressing controls between the two. The request log is cumulative over the
    // test.
    EXPECT_TRUE(test::waitUntil([&] { return !s.showsLoading() && backend().requestsTo("GET", "/api/clients").size() >= 2; }));
    QTest::qWait(20);
    return s;
  }
  // An empty string means no bar is up, which is why tests wait for non-empty text. A bar left
  // from an earlier step would satisfy that wait at once, so hide it first or wait for the exact
  // words.
  QString snack() {
    SnackBar* b = SnackBar::current(nav.get());
    return b ? b->text() : QString();
  }
  // Polls for a visible child of the window with this object name, because a dialog may appear
  // after the press has returned. On a timeout it records a failure but still returns, possibly
  // with null, so callers assert on the result before using it.
  template <typename D = QDialog>
  D* dialog(const char* name) {
    D* d = nullptr;
    EXPECT_TRUE(test::waitUntil([&] {
      d = nav->findChild<D*>(name);
      return d && d->isVisible();
    })) << name;
    return d;
  }
  // Sends a real press to the middle of the widget instead of calling its slot. Qt drops mouse
  // events on a disabled widget, and the tests that press a waiting button again depend on that.
  void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2)); }

  // Owns the screen and the dialogs found beneath it; resetting it ends them all.
  std::unique_ptr<Navigator> nav;
};

// Covers how clients are grouped, how the search narrows them, and which empty message is shown
// for which reason.
TEST_F(ClientBoardTest, GroupsPlaceholderAndSearch) {
  ClientDetailsScreen& s = open();
  // Each group reads id|name|product=quantity, with lines joined by semicolons. A client without
  // lines still yields one placeholder line, with a dash where the quantity would be.
  EXPECT_EQ(s.groupTexts(), (QStringList{"1|Green Valley School|Idly=200;Vada=2.5;Tea=30", "2|Hostel Mess|Valley Buns=12",
                                         QString::fromUtf8("3||\u2014 No products \u2014=\u2014")}));
  // The placeholder line: its Edit adds a product, its Delete is off.
  EXPECT_FALSE(s.control(2, "deleteLine", 0)->isEnabled());
  // The placeholder has no quantity control at all, whereas its delete control exists but is
  // disabled.
  EXPECT_FALSE(s.control(2, "qty", 0));
  test::saveShot(*nav, "clients-board");
  click(s.control(2, "editLine", 0));
  auto* add = dialog<ClientFormDialog>("AddProductDialog");
  ASSERT_TRUE(add);
  add->reject();

  struct Case { QString typed; QStringList names; QString empty; };
  // " VALLEY " shows that case and outer blanks are ignored and that products count too: client 1
  // matches by name, client 2 through "Valley Buns". "tea" matches a product of client 1 alone.
  const QList<Case> cases = {
      {" VALLEY ", {"Green Valley School", "Hostel Mess"}, ""},
      {"tea", {"Green Valley School"}, ""},
      {"zzz", {}, "No clients found matching \"zzz\""},
  };
  for (const Case& c : cases) {
    // The groups are read straight after the text is set, with no wait, so the filter has to be
    // applied synchronously.
    s.searchField()->setText(c.typed);
    QStringList names;
    // Field 1 between the bars is the client's name, so the comparison does not depend on ids or
    // lines.
    for (const QString& g : s.groupTexts()) names << g.section('|', 1, 1);
    EXPECT_EQ(names, c.names) << c.typed.toStdString();
    EXPECT_EQ(s.emptyMessage(), c.empty);
  }
  test::saveShot(*nav, "clients-board-no-match");
  click(s.clearButton());
  EXPECT_EQ(s.groupTexts().size(), 3);

  // No clients at all: blanks in the field are quoted; an empty field says none were added.
  backend().on("GET", "/api/clients", ScriptedResponse::json(QJsonArray{}));
  // The list is reloaded through the provider, not the screen, so the message also shows that an
  // open screen follows the provider's state.
  test::runTask(ref->read(clientsProvider).fetchClients());
  EXPECT_EQ(s.emptyMessage(), "No clients added yet.");
  s.searchField()->setText("  ");
  EXPECT_EQ(s.emptyMessage(), "No clients found matching \"  \"");

  // Narrow: the table keeps its width and its sideways bar shows; reopened, the
  // board starts unfiltered under its empty field.
  s.searchField()->setText("hostel");
  // This reply is a bare array while the fixture's wraps the list in "data"; the three groups
  // expected below show that both forms are read.
  backend().on("GET", "/api/clients", ScriptedResponse::json(clientsJson()));
  ClientDetailsScreen& narrow = open(650);
  EXPECT_EQ(narrow.groupTexts().size(), 3);
  EXPECT_EQ(narrow.tableArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  // A maximum above zero means the table is wider than its viewport, so there is really something
  // to scroll to and not just a visible bar.
  EXPECT_GT(narrow.tableArea()->horizontalScrollBar()->maximum(), 0);
}

// Follows the hidden list through presses, the stored preference, a reopened screen, printing and
// a change of day.
TEST_F(ClientBoardTest, HiddenForTodayPerDate) {
  ClientDetailsScreen& s = open();
  EXPECT_FALSE(s.hiddenChip()->isVisible());
  click(s.control(1, "visibility"));
  // The storage key is derived from the date. Finding the press under the key for 30 May 2025 ties
  // it to the fixture's clock, not the machine's.
  const QString today = ClientDetailsScreen::hiddenKeyFor(QDate(2025, 5, 30));
  EXPECT_EQ(prefs().getStringList(today), QStringList{"2"});
  // section(' ', 1) drops everything before the first blank, so the chip's leading mark is left
  // out of the comparison. The words in brackets name what the next tap will do, not the present
  // state.
  EXPECT_EQ(s.hiddenChip()->text().section(' ', 1), "1 Hidden [Tap to Hide]");
  EXPECT_TRUE(s.control(1, "hiddenBadge"));
  QTest::qWait(20);
  test::saveShot(*nav, "clients-board-hidden");
  click(s.hiddenChip());
  EXPECT_EQ(s.groupTexts().size(), 2);
  EXPECT_TRUE(s.groupTexts()[1].startsWith("2|"));
  EXPECT_TRUE(s.hiddenChip()->text().endsWith("1 Hidden [Tap to Show]"));
  // Hiding another while the switch is on drops it at once.
  click(s.control(0, "visibility"));
  EXPECT_EQ(s.groupTexts().size(), 1);
  // Ids are stored as strings in the order they were hidden, not sorted: client 2 first, then
  // client 1.
  EXPECT_EQ(prefs().getStringList(today), (QStringList{"2", "1"}));
  // Unreadable entries in the stored list are skipped.
  prefs().setStringList(today, {"2", "x", "1"});

  // The same day: the same hidden clients, shown dimmed again.
  ClientDetailsScreen& again = open();
  // From "2", "x", "1" the numbers survive in their stored order and "x" is dropped without losing
  // the entries after it.
  EXPECT_EQ(again.hiddenClientIds(), (QList<qint64>{2, 1}));
  // The list of hidden clients is kept across a reopening, but the switch that removes them from
  // view starts off again, so all three groups are back.
  EXPECT_FALSE(again.hidesHidden());
  EXPECT_EQ(again.groupTexts().size(), 3);

  // Printing leaves out the hidden clients: none left with lines.
  click(again.printButton());
  // Clients 1 and 2 are hidden and client 3 has no lines, so nothing is left for a slip and the
  // press ends in a message.
  EXPECT_EQ(snack(), "No active clients with deducted products to print.");

  // The next day starts with none.
  clock = std::make_shared<FixedClock>(QDateTime(QDate(2025, 5, 31), QTime(8, 0)));
  // The new date has to be in place before the screen is opened, because the screen picks its
  // hidden list by the day's key.
  Clock::setInstance(clock);
  ClientDetailsScreen& tomorrow = open();
  EXPECT_TRUE(tomorrow.hiddenClientIds().isEmpty());
}

// Sends a slip over a real socket to a fake printer, and checks which clients are on it and that
// two presses print it once.
TEST_F(ClientBoardTest, PrintReachesASocketPrinter) {
  test::FakeNetworkPrinter printer;
  PrinterTransportSettings t;
  t.networkPort = printer.port();
  t.connectTimeoutMs = 2000;
  t.stallTimeoutMs = 2000;
  // The override has to come before anything reads the printer provider. The settings are captured
  // by value, so the factory can run later without depending on the local variable.
  ref->overrideWith(printerTransportProvider, [t](ProviderContainer&) { return std::make_shared<PrinterTransport>(t); });
  // The saved printer is written before the screen opens and the provider starts, so that start
  // finds it.
  prefs().setInt("saved_printer_type", 2);
  prefs().setString("saved_printer_address", "127.0.0.1");
  prefs().setString("saved_printer_ip", "127.0.0.1");
  ClientDetailsScreen& s = open();
  auto& p = ref->read(printerProvider);
  // Start-up is asynchronous. Going on earlier would let the disconnect and the print below run
  // against a provider that has not finished starting.
  ASSERT_TRUE(test::waitUntil([&p] { return p.isStarted(); }));
  // A search does not narrow the slip; the hidden client is left out.
  s.searchField()->setText("hostel");
  // Row indexes count the groups on view. With "hostel" typed, index 0 is client 2, so that one is
  // hidden, while client 1 is merely filtered out of sight and must still be printed.
  click(s.control(0, "visibility"));
  // The printer is held by a relayed job it does not read yet: the slip waits
  // its turn, and a second press meanwhile adds nothing.
  printer.stopReadingAfter(0);
  test::runTask(p.disconnect());  // the held job opens a connection of its own
  // 8 << 20 is 8,388,608 bytes, a job large enough to stay in progress while the printer is not
  // reading, which keeps the slip behind it in the queue.
  ref->read(printJobQueueProvider).print(QByteArray(8 << 20, 'r'), "Relayed print job", PrintJobOrigin::relayed);
  click(s.printButton());
  // Gives the first press time to reach the queue before the second one. The pause is far below
  // the 2000 ms stall timeout, so the held job does not fail in the meantime.
  QTest::qWait(50);
  click(s.printButton());
  // The limit of zero set above is lifted before reading resumes; the other way round, reading
  // could run into the old limit again.
  printer.stopReadingAfter(-1);
  printer.resumeReading();
  // The wait is longer than elsewhere because the whole relayed job has to drain before the slip's
  // turn comes.
  ASSERT_TRUE(test::waitUntil([&] { return !snack().isEmpty(); }, 10000));
  EXPECT_EQ(snack(), "Receipt sent to Thermal Printer");
  // Nothing may still be waiting when the bytes are counted, otherwise a second slip could be in
  // the queue unnoticed.
  ASSERT_TRUE(test::waitUntil([&] { return ref->read(printJobQueueProvider).state().waiting.isEmpty(); }));
  const ClientItem green = ref->read(clientsProvider).state().clients.first();
  const ReceiptSettingsModel receipt = ref->read(receiptSettingsProvider).state();
  const std::optional<ShopProfileModel> profile = ref->read(shopProfileProvider).state().valueOrNull();
  // The expected bytes come from the same builder, shop name and phone sources the program has, so
  // this checks the choice of clients and not the layout. Client 1 alone belongs on it: client 2
  // is hidden and client 3 has no lines.
  const QByteArray expected = deducted_slip::build({green}, deducted_slip::shopName(receipt, profile),
                                                   deducted_slip::shopPhone(receipt, profile), 46);
  ASSERT_TRUE(printer.waitForBytes(expected.size()));
  // The count shows both halves: one copy arrived, and the press made while the first slip waited
  // added no other.
  EXPECT_EQ(printer.received().count(expected), 1);
}

// Walks through adding, viewing, editing and deleting a client in one run, so later steps meet the
// messages and stored rows the earlier ones left.
TEST_F(ClientBoardTest, ClientDialogs) {
  // Row 40 is the one client 1 names as its customer id. Row 41 is linked to no client and shows
  // that a delete removes just the linked row.
  test::runTask(DatabaseHelper::instance().replaceAllCustomers(
      {QVariantMap{{"id", 40}, {"full_name", "Linked"}, {"created_at", "2025-01-01"}},
       QVariantMap{{"id", 41}, {"full_name", "Other"}, {"created_at", "2025-01-02"}}}));
  ClientDetailsScreen& s = open();

  // Add: a blank name is refused; the quantity field cuts at the first stray character.
  click(s.addClientButton());
  auto* add = dialog<ClientFormDialog>("AddClientDialog");
  ASSERT_TRUE(add);
  add->field("name")->setText("   ");
  click(add->confirmButton());
  EXPECT_EQ(add->error("name"), "Please enter client name");
  EXPECT_TRUE(add->isVisible());
  // A stray character typed anywhere cuts the text at that place.
  struct Typed { const char* start; int at; char key; const char* kept; };
  // The key lands at the cursor and the text is cut from the stray character on. "1234" with 'a'
  // at 2 becomes "12a34" and keeps "12"; "1.25" with a second point at 3 becomes "1.2.5" and keeps
  // "1.2"; a minus in front leaves nothing. A digit is simply accepted.
  for (const Typed& t : {Typed{"1234", 2, 'a', "12"}, Typed{"1234", 2, ' ', "12"}, Typed{"1234", 0, '-', ""},
                         Typed{"1.25", 3, '.', "1.2"}, Typed{"12", 2, '5', "125"}}) {
    add->field("quantity")->setText(t.start);
    add->field("quantity")->setCursorPosition(t.at);
    QTest::keyClick(add->field("quantity"), t.key);
    EXPECT_EQ(add->field("quantity")->text(), t.kept) << t.start << " + " << t.key;
  }
  test::saveShot(*add, "clients-add-dialog");
  add->field("name")->setText(" Tiny Tots ");
  // An empty quantity is allowed on this form; the request checked below carries 1 for it.
  add->field("quantity")->clear();
  backend().once("POST", "/api/clients", ScriptedResponse::json(201, QJsonObject{}));
  click(add->confirmButton());
  ASSERT_TRUE(test::waitUntil([&] { return !snack().isEmpty(); }));
  EXPECT_EQ(snack(), "Client \"Tiny Tots\" added successfully");
  // The whole body is compared: the name is trimmed, untouched fields go out as empty strings and
  // are not left out, and the quantity is a number.
  EXPECT_EQ(backend().requestsTo("POST", "/api/clients").last().json().toObject(),
            (QJsonObject{{"name", "Tiny Tots"}, {"phone", ""}, {"email", ""}, {"address", ""}, {"website_url", ""},
                         {"product_name", ""}, {"quantity", 1}}));
  // Without this the next wait would be met by the success message that is still showing.
  SnackBar::hideCurrent(nav.get());
  // The reply has no error text, so the message falls back on the status number. A reply that has
  // an "error" field is quoted instead, as a later test checks.
  backend().once("POST", "/api/clients", ScriptedResponse::json(500, QJsonObject{}));
  s.showAddClientDialog();
  add = dialog<ClientFormDialog>("AddClientDialog");
  add->field("name")->setText("Again");
  click(add->confirmButton());
  ASSERT_TRUE(test::waitUntil([&] { return !snack().isEmpty(); }));
  EXPECT_EQ(snack(), "Failed to add client: Refused (status 500)");
  // Not added, the form stays with what was typed until it is cancelled.
  EXPECT_TRUE(add->isVisible());
  EXPECT_EQ(add->field("name")->text(), "Again");
  add->reject();

  // Details: empty values read "Not provided"; a nameless client shows "C".
  const ClientItem nameless = ref->read(clientsProvider).state().clients.at(2);
  // The nameless client was copied out of the provider's state, so it can be used again at the
  // end, after the delete has changed that state.
  s.showClientDetailsViewDialog(nameless);
  QDialog* details = dialog("ClientDetailsDialog");
  ASSERT_TRUE(details);
  EXPECT_EQ(details->findChild<QLabel*>("clientBadge")->text(), "C");
  EXPECT_EQ(details->findChild<QLabel*>("detail_Mobile Number")->text(), "Not provided");
  EXPECT_EQ(details->findChild<QLabel*>("productsHeading")->text(), "Deducted Products (0)");
  EXPECT_TRUE(details->findChild<QLabel*>("noProducts"));
  details->reject();
  click(s.control(0, "name"));
  details = dialog("ClientDetailsDialog");
  ASSERT_TRUE(details);
  EXPECT_EQ(details->findChild<QLabel*>("productsHeading")->text(), "Deducted Products (3)");
  test::saveShot(*details, "clients-details-dialog");
  // Its edit button moves to the edit dialog, filled from the client.
  click(details->findChild<QToolButton*>("detailsEdit"));
  auto* edit = dialog<ClientFormDialog>("EditClientDialog");
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->field("name")->text(), "Green Valley School");
  EXPECT_EQ(edit->field("phone")->text(), "9800000001");
  backend().once("PUT", "/api/clients", ScriptedResponse::json(QJsonObject{}));
  edit->field("email")->setText(" office@gv.in ");
  click(edit->confirmButton());
  // Waits for the exact words because the earlier failure message was never hidden and would
  // satisfy a mere check for some text.
  ASSERT_TRUE(test::waitUntil([&] { return snack() == "Client details updated successfully"; }));
  // The address was typed with blanks on both sides; the request has to carry it trimmed.
  EXPECT_EQ(backend().requestsTo("PUT", "/api/clients").last().json().toObject().value("email").toString(), "office@gv.in");

  // Delete: the note counts the lines; the linked local customer row goes too.
  s.showDeleteClientConfirmationDialog(ref->read(clientsProvider).state().clients.first());
  QDialog* del = dialog("DeleteClientDialog");
  ASSERT_TRUE(del);
  EXPECT_TRUE(del->findChild<QLabel*>("deleteNote")->text().contains("all 3 associated deducted product(s)"));
  test::saveShot(*del, "clients-delete-dialog");
  backend().once("DELETE", "/api/clients", ScriptedResponse::json(QJsonObject{}));
  SnackBar::hideCurrent(nav.get());
  click(del->findChild<AppButton*>("confirmDelete"));
  ASSERT_TRUE(test::waitUntil([&] { return !snack().isEmpty(); }));
  EXPECT_EQ(snack(), "Client \"Green Valley School\" permanently deleted");
  QList<qint64> left;
  for (const QVariantMap& r : test::runTask(DatabaseHelper::instance().getCustomers())) left << r.value("id").toLongLong();
  EXPECT_EQ(left, QList<qint64>{41});

  // A client without lines gets the short note.
  s.showDeleteClientConfirmationDialog(nameless);
  del = dialog("DeleteClientDialog");
  EXPECT_TRUE(del->findChild<QLabel*>("deleteNote")->text().startsWith("This will permanently delete this client record."));
  del->reject();
}

// A refused add, edit or delete says what the back end said, in red; the
// same change accepted is said in green (or neutrally for a delete). A form
// refused stays open with those words and what was typed, and the next press
// of its button sends the mended form.
TEST_F(ClientBoardTest, ARefusedClientChangeSaysWhatTheBackEndSaid) {
  // One row per kind of change. The same loop refuses it once and then accepts it, so a row holds
  // how to open and fill the dialog and which words to expect for each outcome.
  struct Case {
    const char* what;
    QString method;
    const char* dialogName;
    std::function<void(ClientDetailsScreen&)> open;  // opens the dialog and types into it
    const char* button;                              // none: the form's confirm
    QString refused;
    QString accepted;
    SnackBar::Kind acceptedKind;
  };
  const QList<Case> cases = {
      {"add", "POST", "AddClientDialog",
       [&](ClientDetailsScreen& s) {
         s.showAddClientDialog();
         auto* d = dialog<ClientFormDialog>("AddClientDialog");
         d->field("name")->setText("Tiny Tots");
         d->field("phone")->setText("9800000001");
       },
       nullptr, "Failed to add client: ", "Client \"Tiny Tots\" added successfully", SnackBar::Kind::Success},
      {"edit", "PUT", "EditClientDialog",
       [&](ClientDetailsScreen& s) {
         s.showEditClientDialog(ref->read(clientsProvider).state().clients.first());
         dialog<ClientFormDialog>("EditClientDialog")->field("phone")->setText("9800000002");
       },
       nullptr, "Failed to update client: ", "Client details updated successfully", SnackBar::Kind::Success},
      {"delete", "DELETE", "DeleteClientDialog",
       [&](ClientDetailsScreen& s) { s.showDeleteClientConfirmationDialog(ref->read(clientsProvider).state().clients.first()); },
       "confirmDelete", "Failed to delete client: ", "Client \"Green Valley School\" permanently deleted", SnackBar::Kind::Info},
  };
  // The cast is valid because the rows without a button name are the add and edit rows, whose
  // dialogs are client forms. Give any other dialog a button name.
  const auto confirm = [this](QDialog* d, const char* button) {
    if (button) click(d->findChild<AppButton*>(button));
    else click(static_cast<ClientFormDialog*>(d)->confirmButton());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The scripted list does not change with what is sent, so each case starts from the same three
    // clients whatever the case before it did.
    ClientDetailsScreen& s = open();
    const QString words = QStringLiteral("The %1 was refused: a client with this phone exists").arg(c.what);
    backend().once(c.method, "/api/clients", ScriptedResponse::json(422, QJsonObject{{"error", words}}));
    SnackBar::hideCurrent(nav.get());
    c.open(s);
    // Closing may delete the dialog, so it is held by a QPointer, which turns null instead of
    // dangling.
    QPointer<QDialog> d = dialog(c.dialogName);
    ASSERT_TRUE(d);
    confirm(d, c.button);
    ASSERT_TRUE(test::waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), c.refused + words);
    EXPECT_EQ(SnackBar::current(nav.get())->kind(), SnackBar::Kind::Error);
    // Counted after the refusal, so the accepted attempt must add exactly one request.
    const int sent = backend().requestsTo(c.method, "/api/clients").size();

    backend().once(c.method, "/api/clients", ScriptedResponse::json(c.method == "POST" ? 201 : 200, QJsonObject{}));
    SnackBar::hideCurrent(nav.get());
    // A refused form is still there and its own button is pressed again, with no retyping; the
    // delete question is opened afresh.
    if (!c.button) {
      ASSERT_TRUE(d && d->isVisible()) << "the refused form closed";
      auto* form = static_cast<ClientFormDialog*>(d.data());
      EXPECT_EQ(form->saveError(), c.refused + words);
      const QString phone = form->field("phone")->text();
      // The add row typed one of these numbers and the edit row the other, so either shows that
      // the refusal did not clear the field.
      EXPECT_TRUE(phone == "9800000001" || phone == "9800000002") << phone.toStdString();
      if (QLatin1String(c.what) == QLatin1String("add")) test::saveShot(*form, "clients-add-refused");
      confirm(form, nullptr);
    } else {
      c.open(s);
      confirm(dialog(c.dialogName), c.button);
    }
    ASSERT_TRUE(test::waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), c.accepted);
    EXPECT_EQ(SnackBar::current(nav.get())->kind(), c.acceptedKind);
    EXPECT_EQ(backend().requestsTo(c.method, "/api/clients").size(), sent + 1);
    // Gone can mean deleted or only hidden, so both are accepted.
    EXPECT_TRUE(test::waitUntil([&] { return d.isNull() || !d->isVisible(); }));
  }
}

// An edit sends the fields typed over the client as the back end holds it at
// the press: another till's change to another field meanwhile stands. An
// untouched form sends nothing; a client gone or a list not read is refused
// in the form, nothing sent.
TEST_F(ClientBoardTest, AClientEditSendsOnlyItsChangesOverTheBackEndsCopyAtThePress) {
  // Stands for the list after another till saved an address. Reading an element of a QJsonArray
  // gives a copy, so the changed client has to be put back into the array.
  QJsonArray otherTill = clientsJson();
  QJsonObject green = otherTill[0].toObject();
  green["address"] = "5 Lake Road";
  otherTill[0] = green;
  QJsonArray withoutGreen = clientsJson();
  withoutGreen.removeFirst();
  struct Case {
    const char* what;
    const char* phone;  // none: left as opened
    ScriptedResponse listAtPress;
    std::optional<QJsonObject> put;  // none: nothing sent
    QString refusal;                 // empty: the form closes
  };
  // In the first row the typed phone is laid over the newly read client, so the request holds the
  // other till's "5 Lake Road" and not the empty address the form opened with. The untouched row
  // sees the same foreign change and still sends nothing, since no field was typed.
  const QList<Case> cases = {
      {"another till changed the address", "9800000002", ScriptedResponse::json(QJsonObject{{"data", otherTill}}),
       QJsonObject{{"id", 1}, {"name", "Green Valley School"}, {"phone", "9800000002"}, {"email", ""},
                   {"address", "5 Lake Road"}, {"website_url", ""}},
       {}},
      {"untouched", nullptr, ScriptedResponse::json(QJsonObject{{"data", otherTill}}), std::nullopt, {}},
      {"no longer listed", "9800000002", ScriptedResponse::json(QJsonObject{{"data", withoutGreen}}), std::nullopt,
       "Failed to update client: this client is no longer on the server, so nothing was changed."},
      {"list not read", "9800000002", ScriptedResponse::json(500, QJsonObject{}), std::nullopt,
       "Failed to update client: the clients could not be read, so nothing was changed. Please try again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case left its own list reply in place, so the original one is restored before
    // the screen opens.
    backend().on("GET", "/api/clients", ScriptedResponse::json(QJsonObject{{"data", clientsJson()}}));
    ClientDetailsScreen& s = open();
    SnackBar::hideCurrent(nav.get());
    s.showEditClientDialog(ref->read(clientsProvider).state().clients.first());
    QPointer<ClientFormDialog> d = dialog<ClientFormDialog>("EditClientDialog");
    ASSERT_TRUE(d);
    if (c.phone) d->field("phone")->setText(c.phone);
    // Swapped after the form has opened and before the press: the form is filled from the old
    // list, and the save has to meet the new one.
    backend().on("GET", "/api/clients", c.listAtPress);
    backend().on("PUT", "/api/clients", ScriptedResponse::json(QJsonObject{}));
    const int puts = backend().requestsTo("PUT", "/api/clients").size();
    click(d->confirmButton());
    if (c.refusal.isEmpty()) {
      ASSERT_TRUE(test::waitUntil([&] { return d.isNull() || !d->isVisible(); })) << "the form stayed open";
    } else {
      // Null is tested first, as the form would be gone if it had closed by mistake.
      ASSERT_TRUE(test::waitUntil([&] { return !d.isNull() && !d->saveError().isEmpty(); }));
      EXPECT_EQ(d->saveError(), c.refusal);
      EXPECT_EQ(d->field("phone")->text(), c.phone);
      d->reject();
    }
    // A request that should not be sent can only be noticed after some time, so the event loop
    // runs a little before the log is read.
    QTest::qWait(50);
    // The log covers all cases so far; mid() keeps just what was sent since this press.
    const auto sent = backend().requestsTo("PUT", "/api/clients").mid(puts);
    if (c.put) {
      ASSERT_EQ(sent.size(), 1);
      EXPECT_EQ(sent.first().json().toObject(), *c.put);
    } else {
      EXPECT_TRUE(sent.isEmpty());
    }
    EXPECT_TRUE(backend().requestsTo("POST", "/api/clients").isEmpty()) << "an edit made a client";
  }
}

// A product line's add, edit or quantity waits for its answer in the form:
// the button says so and takes no second press; a refusal leaves the form
// open with the back end's words and what was typed, and its next press sends
// the mend.
TEST_F(ClientBoardTest, AProductLineFormWaitsForItsAnswerAndKeepsARefusal) {
  // The typed pairs are used twice: to fill the form, and to check after the refusal that each
  // text is still there.
  struct Case {
    const char* what;
    QString method;
    const char* dialogName;
    std::function<void(ClientDetailsScreen&)> open;
    QList<QPair<const char*, QString>> typed;
    QString refused;
  };
  const QList<Case> cases = {
      {"add", "POST", "AddProductDialog",
       [&](ClientDetailsScreen& s) { s.showAddProductDialog(ref->read(clientsProvider).state().clients.first()); },
       {{"product", "Idly Plate"}, {"quantity", "40"}}, "Failed to add product: "},
      {"edit", "PUT", "EditProductDialog", [&](ClientDetailsScreen& s) { click(s.control(0, "editLine", 0)); },
       {{"product", "Idly Plate"}, {"quantity", "40"}}, "Failed to update product: "},
      {"quantity", "PUT", "QuantityDialog", [&](ClientDetailsScreen& s) { click(s.control(0, "qty", 1)); },
       {{"quantity", "40"}}, "Failed to update quantity: "},
  };
  const QString path = "/api/clients/products";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClientDetailsScreen& s = open();
    c.open(s);
    QPointer<ClientFormDialog> d = dialog<ClientFormDialog>(c.dialogName);
    ASSERT_TRUE(d);
    for (const auto& [field, text] : c.typed) d->field(field)->setText(text);
    const QString words = QStringLiteral("The %1 was refused: that product is listed already").arg(c.what);
    backend().once(c.method, path, ScriptedResponse::json(422, QJsonObject{{"error", words}}));
    const int sent = backend().requestsTo(c.method, path).size();
    // The answer is held back so the waiting state can be examined for as long as needed. It has
    // to be in place before the press.
    backend().holdFrom(c.method, path);
    click(d->confirmButton());
    // Once the request is recorded and its answer held, the form must be in its waiting state, so
    // the checks below do not race with the reply.
    ASSERT_TRUE(test::waitUntil([&] { return backend().requestsTo(c.method, path).size() == sent + 1; }));
    ASSERT_TRUE(d && d->isVisible()) << "closed before its answer";
    EXPECT_FALSE(d->confirmButton()->isEnabled());
    EXPECT_EQ(d->confirmButton()->text(), QString::fromUtf8("Saving\u2026"));
    // A press on the waiting button; the pause after it gives a wrongly sent second request time
    // to show in the log.
    click(d->confirmButton());
    QTest::qWait(50);
    backend().release();
    // Also ends when the form has closed, so that mistake is reported by the next assertion and
    // not by a timeout.
    ASSERT_TRUE(test::waitUntil([&] { return d.isNull() || !d->saveError().isEmpty(); }));
    ASSERT_TRUE(d && d->isVisible()) << "the refused form closed";
    EXPECT_EQ(d->saveError(), c.refused + words);
    for (const auto& [field, text] : c.typed) EXPECT_EQ(d->field(field)->text(), text) << field;
    EXPECT_TRUE(d->confirmButton()->isEnabled());
    EXPECT_EQ(backend().requestsTo(c.method, path).size(), sent + 1) << "the press while waiting sent again";

    backend().once(c.method, path, ScriptedResponse::json(c.method == "POST" ? 201 : 200, QJsonObject{}));
    click(d->confirmButton());
    EXPECT_TRUE(test::waitUntil([&] { return d.isNull() || !d->isVisible(); }));
    // Two requests in all since the form opened: the refused one and the accepted retry.
    EXPECT_EQ(backend().requestsTo(c.method, path).size(), sent + 2);
    EXPECT_EQ(backend().requestsTo(c.method, path).last().json().toObject().value("quantity").toDouble(), 40);
  }
}

// Clients are the back end's alone: an edit it took is listed at once, and
// after a restart it is read back from the back end, the one client changed.
TEST_F(ClientBoardTest, AClientEditTakenIsListedAndReadBackAfterARestart) {
  // Acts as the back end's stored clients. The fallback captures it by reference, so it changes
  // with each accepted edit and still answers after the restart.
  QJsonArray held = clientsJson();
  // The fixture's fixed list has to be removed, or it would answer in place of the fallback.
  backend().off("GET", "/api/clients");
  backend().setFallback([&](const test::RecordedRequest& r) {
    if (r.method == "GET" && r.path == "/api/clients") return ScriptedResponse::json(QJsonObject{{"data", held}});
    if (r.method == "PUT" && r.path == "/api/clients") {
      const QJsonObject body = r.json().toObject();
      for (qsizetype i = 0; i < held.size(); ++i) {
        QJsonObject c = held[i].toObject();
        if (c.value("id") != body.value("id")) continue;
        // The sent fields are laid over the stored client, so whatever the request leaves out,
        // such as the products, is kept.
        for (auto it = body.begin(); it != body.end(); ++it) c.insert(it.key(), it.value());
        held[i] = c;
      }
      return ScriptedResponse::json(QJsonObject{});
    }
    // Anything the test did not foresee gets a 404, so it cannot pass for an accepted change.
    return ScriptedResponse::json(404, QJsonObject{});
  });
  const QString edited = "1|Green Valley High|Idly=200;Vada=2.5;Tea=30";
  ClientDetailsScreen& s = open();
  s.showEditClientDialog(ref->read(clientsProvider).state().clients.first());
  QPointer<ClientFormDialog> d = dialog<ClientFormDialog>("EditClientDialog");
  ASSERT_TRUE(d);
  d->field("name")->setText("Green Valley High");
  click(d->confirmButton());
  ASSERT_TRUE(test::waitUntil([&] { return d.isNull() || !d->isVisible(); }));
  EXPECT_TRUE(test::waitUntil([&] { return s.groupTexts().value(0) == edited; })) << s.groupTexts().value(0).toStdString();
  ASSERT_EQ(backend().requestsTo("PUT", "/api/clients").size(), 1);
  const QStringList listed = s.groupTexts();

  // The screen refers to the container from before the restart, so it has to be gone first.
  nav.reset();
  restart();
  // The new screen gets its list from the same held clients, so equal text shows that the edit
  // reached the back end and that the other two clients were left alone.
  EXPECT_EQ(open().groupTexts(), listed);
}

// The form's complaint about a blank name goes as soon as a name is typed,
// not at the next press.
TEST_F(ClientBoardTest, ARequiredNameComplaintGoesAsTheNameIsTyped) {
  // Both forms are checked because they start differently: the add form opens blank, while the
  // edit form is filled and has to be cleared first.
  const struct {
    const char* dialogName;
    std::function<void(ClientDetailsScreen&)> open;
  } cases[] = {
      {"AddClientDialog", [](ClientDetailsScreen& s) { s.showAddClientDialog(); }},
      {"EditClientDialog",
       [&](ClientDetailsScreen& s) { s.showEditClientDialog(ref->read(clientsProvider).state().clients.first()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialogName);
    ClientDetailsScreen& s = open();
    c.open(s);
    QPointer<ClientFormDialog> d = dialog<ClientFormDialog>(c.dialogName);
    ASSERT_TRUE(d);
    d->field("name")->clear();
    click(d->confirmButton());
    EXPECT_EQ(d->error("name"), "Please enter client name");
    // One typed character is enough. Real key events are sent, and the complaint is checked with
    // no further press of the button.
    QTest::keyClicks(d->field("name"), "G");
    EXPECT_EQ(d->error("name"), "");
    d->reject();
  }
  // Neither the refused presses nor the cancelled forms may have sent anything.
  EXPECT_TRUE(backend().requestsTo("POST", "/api/clients").isEmpty());
  EXPECT_TRUE(backend().requestsTo("PUT", "/api/clients").isEmpty());
}

// A quantity shows in the list only once the back end took it: not while its
// answer is awaited, nor after a refusal (even when the list cannot be read
// again), which the dialog says in the back end's words while it stays open.
TEST_F(ClientBoardTest, AQuantityIsListedOnlyOnceTheBackEndTookIt) {
  const QString path = "/api/clients/products";
  const QString listed = "1|Green Valley School|Idly=200;Vada=2.5;Tea=30";
  ClientDetailsScreen& s = open();
  ASSERT_EQ(s.groupTexts().value(0), listed);
  // From here on the list cannot be read again. Any change on the board must therefore come from
  // the answer to the quantity request, not from a new list.
  backend().on("GET", "/api/clients", ScriptedResponse::json(500, QJsonObject{{"error", "down"}}));
  click(s.control(0, "qty", 1));
  QPointer<ClientFormDialog> d = dialog<ClientFormDialog>("QuantityDialog");
  ASSERT_TRUE(d);
  d->field("quantity")->setText("40");
  const QString words = "Vada is counted by the kitchen today";
  backend().once("PUT", path, ScriptedResponse::json(422, QJsonObject{{"error", words}}));
  // Holds the refusal back, so the board can be compared while the outcome is still open.
  backend().holdFrom("PUT", path);
  click(d->confirmButton());
  ASSERT_TRUE(test::waitUntil([&] { return backend().requestsTo("PUT", path).size() == 1; }));
  QTest::qWait(50);
  EXPECT_EQ(s.groupTexts().value(0), listed) << "shown before the answer";
  EXPECT_FALSE(d->confirmButton()->isEnabled());
  click(d->confirmButton());
  backend().release();
  ASSERT_TRUE(test::waitUntil([&] { return d.isNull() || !d->saveError().isEmpty(); }));
  ASSERT_TRUE(d && d->isVisible());
  EXPECT_EQ(d->saveError(), "Failed to update quantity: " + words);
  // Leaves time for a late redraw, which is when a refused quantity would appear.
  QTest::qWait(50);
  EXPECT_EQ(s.groupTexts().value(0), listed) << "a refused quantity is listed";
  EXPECT_EQ(backend().requestsTo("PUT", path).size(), 1) << "the press while waiting sent again";

  backend().once("PUT", path, ScriptedResponse::json(QJsonObject{}));
  click(d->confirmButton());
  ASSERT_TRUE(test::waitUntil([&] { return d.isNull() || !d->isVisible(); }));
  // Vada turns from 2.5 to 40 although the list still answers 500, so an accepted quantity is
  // shown without needing a successful read.
  EXPECT_TRUE(test::waitUntil([&] { return s.groupTexts().value(0) == "1|Green Valley School|Idly=200;Vada=40;Tea=30"; }))
      << s.groupTexts().value(0).toStdString();
}

// A line's edit sends only the fields typed: another till's change to the
// others stands, and an untouched form sends nothing.
TEST_F(ClientBoardTest, AProductLineEditSendsOnlyTheFieldsTyped) {
  struct Case {
    const char* what;
    QList<QPair<const char*, QString>> typed;
    std::optional<QJsonObject> put;  // none: nothing sent
  };
  // The line's id and its client's id go with each change; beyond those just the field that
  // differs is sent, and a name is trimmed. The last row types 200 over 200: the value is compared
  // with the one the form opened with, so this counts as untouched.
  const QList<Case> cases = {
      {"quantity", {{"quantity", "150"}}, QJsonObject{{"id", 11}, {"client_id", 1}, {"quantity", 150}}},
      {"name", {{"product", " Idly Plate "}}, QJsonObject{{"id", 11}, {"client_id", 1}, {"product_name", "Idly Plate"}}},
      {"untouched", {{"quantity", "200"}}, std::nullopt},
  };
  const QString path = "/api/clients/products";
  backend().on("PUT", path, ScriptedResponse::json(QJsonObject{}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClientDetailsScreen& s = open();
    click(s.control(0, "editLine", 0));
    QPointer<ClientFormDialog> d = dialog<ClientFormDialog>("EditProductDialog");
    ASSERT_TRUE(d);
    for (const auto& [field, text] : c.typed) d->field(field)->setText(text);
    const int sent = backend().requestsTo("PUT", path).size();
    click(d->confirmButton());
    ASSERT_TRUE(test::waitUntil([&] { return d.isNull() || !d->isVisible(); }));
    // Lets a request sent after the form closed reach the log, which matters most for the row that
    // expects none.
    QTest::qWait(50);
    const auto puts = backend().requestsTo("PUT", path).mid(sent);
    if (c.put) {
      ASSERT_EQ(puts.size(), 1);
      EXPECT_EQ(puts.first().json().toObject(), *c.put);
    } else {
      EXPECT_TRUE(puts.isEmpty());
    }
  }
}

// Covers the quick steps, then changes a quantity, edits a line and deletes one on the same
// screen, so request counts run on from step to step.
TEST_F(ClientBoardTest, ProductLineDialogs) {
  ClientDetailsScreen& s = open();
  // Quick steps.
  struct Step { const char* start; int step; const char* result; };
  // A step that is not allowed gives no value and the text stays: 0.5 - 1 would fall below zero,
  // so "0.5" remains. Reaching zero is allowed (10 - 10 gives "0"), an empty field counts as zero
  // (gives "10"), and a step up from a negative is taken even if the result is still negative (-3
  // + 1 gives "-2").
  for (const Step& c : {Step{"2.5", 10, "12.5"}, Step{"3", 1, "4"}, Step{"0.5", -1, "0.5"}, Step{"", 10, "10"},
                        Step{"-3", -1, "-3"}, Step{"-3", 1, "-2"}, Step{"10", -10, "0"}}) {
    EXPECT_EQ(quickStep(c.start, c.step).value_or(c.start), c.result) << c.start << " " << c.step;
  }
  click(s.control(0, "qty", 1));
  auto* q = dialog<ClientFormDialog>("QuantityDialog");
  ASSERT_TRUE(q);
  EXPECT_EQ(q->field("quantity")->text(), "2.5");
  click(q->findChild<QPushButton*>("step10"));
  EXPECT_EQ(q->field("quantity")->text(), "12.5");
  test::saveShot(*q, "clients-quantity-dialog");
  // A lone point is no number, and an empty text is refused here too, unlike on the add form,
  // where it stands for 1.
  for (const char* bad : {".", ""}) {
    q->field("quantity")->setText(bad);
    click(q->confirmButton());
    EXPECT_FALSE(q->error("quantity").isEmpty()) << bad;
  }
  q->field("quantity")->setText("5");
  backend().once("PUT", "/api/clients/products", ScriptedResponse::json(QJsonObject{}));
  click(q->confirmButton());
  ASSERT_TRUE(test::waitUntil([&] { return !snack().isEmpty(); }));
  // The message writes the quantity with a decimal, 5.0, while the list drops it and shows 5; both
  // spellings are expected.
  EXPECT_EQ(snack(), "Quantity for Vada updated to 5.0");
  // The list redraws from the reload that follows the answer; on a busy machine after the message.
  EXPECT_TRUE(test::waitUntil(
      [&] { return s.groupTexts().value(0) == "1|Green Valley School|Idly=200;Vada=5;Tea=30"; }))
      << s.groupTexts().value(0).toStdString();

  // Edit: the unchanged client name is not sent.
  click(s.control(0, "editLine", 0));
  auto* e = dialog<ClientFormDialog>("EditProductDialog");
  ASSERT_TRUE(e);
  e->field("product")->setText(" Idly Plate ");
  e->field("quantity")->setText("0");
  backend().once("PUT", "/api/clients/products", ScriptedResponse::json(QJsonObject{}));
  // Taken before the press, so the wait below recognises a list read that follows the edit.
  const int fetches = backend().requestsTo("GET", "/api/clients").size();
  click(e->confirmButton());
  ASSERT_TRUE(test::waitUntil([&] { return backend().requestsTo("PUT", "/api/clients/products").size() == 2; }));
  ASSERT_TRUE(test::waitUntil([&] { return backend().requestsTo("GET", "/api/clients").size() > fetches; }));
  // Zero is a valid quantity and is sent as such. QJsonObject equality ignores the order of keys
  // but fails on an extra one.
  EXPECT_EQ(backend().requestsTo("PUT", "/api/clients/products").last().json().toObject(),
            (QJsonObject{{"id", 11}, {"product_name", "Idly Plate"}, {"quantity", 0}, {"client_id", 1}}));
  // The next step presses a row control, which has to belong to the finished board and not to one
  // that is still loading.
  ASSERT_TRUE(test::waitUntil([&] { return !s.showsLoading(); }));

  // Delete: the only line of a client carries the note, and the client stays with its placeholder.
  click(s.control(1, "deleteLine", 0));
  QDialog* d = dialog("DeleteProductDialog");
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->findChild<QLabel*>("onlyProductNote"));
  test::saveShot(*d, "clients-delete-product-dialog");
  backend().once("DELETE", "/api/clients/products", ScriptedResponse::json(QJsonObject{}));
  click(d->findChild<AppButton*>("confirmDeleteProduct"));
  // The client count has to stay at three. The scripted list still contains Valley Buns, so the
  // placeholder comes from the accepted delete and not from that reply.
  ASSERT_TRUE(test::waitUntil([&] { return s.groupTexts().size() == 3 && s.groupTexts()[1].contains(QString::fromUtf8("No products")); }));
}

}  // namespace
}  // namespace tallimor
