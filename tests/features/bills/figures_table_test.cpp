// Every place in the sources that reads the shop's bills, writes an amount or
// a rate, or compares phone numbers, found by scanning the sources: each has
// a row here saying which rule it keeps and which test shows it, or why the
// rule is not its own. A new one without a row fails with its file and line,
// so a figure cannot start counting bills its own way unnoticed.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

#include <iostream>

namespace tallimor {
namespace {

// How a row stands.
enum class Kept {
  Checked,  // keeps the rule; `how` names the test that shows it
  Exempt,   // the rule is not its own; `how` says why
  Gap,      // does not keep it yet; `how` says what is missing
};

// One entry of the four lists below. The strings are literals and live as long as the program.
// `file` must be spelled as scan() gives it, with forward slashes and no leading "src/". `how` is
// written for people: the code prints it for Gap rows alone and does not look up the tests it
// names, so a renamed test has to be changed here by hand.
struct Row {
  const char* file;  // under src/
  // Must be an empty literal and not null for a whole file, because rowFor reads its first
  // character. A piece has to fit within one source line, since the scan goes line by line.
  const char* text;  // for a line rule: a piece of the line; empty for a whole file
  Kept kept;
  const char* how;
};

// This file sits in tests/features/bills, so three steps up reach the folder that holds both tests
// and src. Moving the file to another depth breaks the path, and so does running the test where
// the sources are not present.
QString sourceRoot() { return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../../../src"); }

// One matching source line. `line` counts from 1 and serves the failure message alone; rows are
// matched on `file` and `text`, so code may move up or down within its file without a change to
// the lists.
struct Hit {
  QString file;  // under src/
  int line = 0;
  QString text;
};

// Each line of the program's sources under `folder` matching `pattern`.
QList<Hit> scan(const QString& folder, const QRegularExpression& pattern) {
  QList<Hit> out;
  const QDir root(sourceRoot());
  // Goes through the subfolders too, so a new source file is scanned without being registered
  // anywhere.
  QDirIterator it(root.absoluteFilePath(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile f(path);
    // A file that cannot be opened gives no hits; a row written for it is then reported as one
    // that matches nothing.
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
      const QString trimmed = lines[i].trimmed();
      // Skips a line that is wholly a comment, so prose naming a provider or a rounding needs no
      // row. A comment that follows code on the same line is still scanned with it.
      if (trimmed.startsWith(QLatin1String("//"))) continue;
      // A line gives one hit however many times the pattern occurs in it. relativeFilePath also
      // resolves the "/../" and "/./" parts of the joined path, so a scan of "." yields
      // "app/main.cpp", which can equal a row's `file`.
      if (pattern.match(lines[i]).hasMatch()) out.append({root.relativeFilePath(path), i + 1, trimmed});
    }
  }
  return out;
}

// Gives the first row in list order that covers the hit, or null. A whole-file row placed before a
// line row of the same file would take each of its hits and leave the line row to be reported as
// stale. The result points into `rows`, and the caller relies on that address to tell which rows
// were used.
const Row* rowFor(const QList<Row>& rows, const Hit& hit) {
  for (const Row& r : rows) {
    if (hit.file != QLatin1String(r.file)) continue;
    // An empty text covers each hit in the file, also ones added later. Otherwise the piece must
    // occur in the trimmed line, case and spacing included, so reformatting that line can ask for
    // a change to its row.
    if (*r.text == 0 || hit.text.contains(QString::fromUtf8(r.text))) return &r;
  }
  return nullptr;
}

// Fails for each hit without a row and each row that finds no hit (a stale
// row would vouch for code that is gone); prints the count per file and the
// rows that still fall short.
void expectEveryHitHasARow(const char* what, const QList<Hit>& hits, const QList<Row>& rows) {
  // Without hits there would be nothing missing, and each row would be called stale, which hides
  // the real cause: a wrong source path. The ASSERT ends the function here with one clear message.
  ASSERT_FALSE(hits.isEmpty()) << "the sources were not found next to this test";
  QStringList missing;
  // Holds addresses of rows, not copies, so two rows with the same file stay apart.
  // Barcode_labels.cpp has one row for "std::round(layout" and one for "std::round(widthMm", and
  // each must find a hit of its own.
  QSet<const Row*> used;
  QMap<QString, int> perFile;
  for (const Hit& h : hits) {
    ++perFile[h.file];
    // Several hits may share one row: a file that reads the store on ten lines needs a single
    // whole-file row. A hit that no row covers is kept with its file and line for the message.
    if (const Row* r = rowFor(rows, h)) used.insert(r);
    else missing << QStringLiteral("%1:%2: %3").arg(h.file).arg(h.line).arg(h.text);
  }
  // An EXPECT, so the run goes on and the stale rows and counts are reported together with the
  // missing ones.
  EXPECT_TRUE(missing.isEmpty()) << what << " without a row:\n" << missing.join(QLatin1Char('\n')).toStdString();
  QStringList stale, gaps;
  for (const Row& r : rows) {
    // The loop runs over the same list rowFor was given, so &r is the address that was stored.
    // Looping over a copy of the list would make each row look stale.
    if (!used.contains(&r)) stale << QStringLiteral("%1 \"%2\"").arg(QLatin1String(r.file), QString::fromUtf8(r.text));
    // A Gap row does not fail the test. It covers its hits like any other row, and its reason is
    // printed at the end so that the shortfall stays in sight.
    if (r.kept == Kept::Gap) gaps << QStringLiteral("%1: %2").arg(QLatin1String(r.file), QString::fromUtf8(r.how));
  }
  EXPECT_TRUE(stale.isEmpty()) << what << " rows that match nothing:\n" << stale.join(QLatin1Char('\n')).toStdString();
  QStringList counts;
  // The map keeps its keys sorted, so the counts come out in order of path and two runs can be
  // compared line by line. The numbers are of matching lines, not of separate calls.
  for (auto it = perFile.cbegin(); it != perFile.cend(); ++it) counts << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
  std::cout << what << ": " << hits.size() << " instances\n  " << counts.join(QStringLiteral("\n  ")).toStdString()
            << "\n";
  if (!gaps.isEmpty()) std::cout << "  not kept yet:\n  " << gaps.join(QStringLiteral("\n  ")).toStdString() << "\n";
}

// Files that read the order store's list or the bills kept by day.
const QList<Row> kBillReaders = {
    {"app/main.cpp", "", Kept::Exempt, "waits for the history's writes at exit; reads no bill"},
    {"features/auth/data/logout.cpp", "", Kept::Exempt, "drops the history's writes at logout; reads no bill"},
    {"features/orders/providers/bill_history.cpp", "", Kept::Exempt, "the history itself"},
    {"features/orders/providers/orders_provider.cpp", "", Kept::Checked,
     "the store; a bill deleted on the back end leaves list, cache and history: "
     "TodayScreenTest.ABillDeletedInTheBackOfficeLeavesTheDaysFigures"},
    {"features/orders/providers/print_queue_worker.cpp", "", Kept::Exempt, "prints merged bills; counts none"},
    {"features/orders/providers/kept_bills.cpp", "", Kept::Checked,
     "the one set every view below reads: the store's list with the kept bills of the view's days (or every kept "
     "credit bill) it lacks: Days/OneSetOfBillsTest.EveryViewCountsTheKeptBillsOnceAndNotTheOneDeletedElsewhere"},
    {"features/bills/screens/today_screen.cpp", "", Kept::Checked,
     "sales, cash, digital, counts of a day from the store and that day's kept bills: "
     "TodayScreenTest.ADayOlderThanTheBackEndsAnswerShowsItsFiguresFromTheKeptBills, Days/OneSetOfBillsTest.EveryViewCountsTheKeptBillsOnceAndNotTheOneDeletedElsewhere, "
     "TodayScreenTest.ABillDeletedInTheBackOfficeLeavesTheDaysFigures; the credit amount, owed over all days, "
     "adds every kept credit bill whatever the day on show: "
     "Days/OneSetOfBillsTest.EveryViewCountsTheKeptBillsOnceAndNotTheOneDeletedElsewhere"},
    {"features/bills/screens/bills_screen.cpp", "", Kept::Checked,
     "a day's bills by filter from the store and that day's kept bills; exports through the same list"},
    {"features/bills/screens/daily_orders_screen.cpp", "", Kept::Checked,
     "a day's orders from the store and that day's kept bills, each counted once: "
     "DailyOrdersScreenTest.TheDaysKeptBillsAreOnTheBoard, DailyOrdersBoardTest.CountsAndStatusChips"},
    {"features/bills/dashboard/screens/live_dashboard_screen.cpp", "", Kept::Checked,
     "kitchen tickets, ready queue, goal, deliveries and hall invoices from today's one set: Days/OneSetOfBillsTest.EveryViewCountsTheKeptBillsOnceAndNotTheOneDeletedElsewhere (the goal)"},
    {"features/bills/dashboard/till_follower.cpp", "", Kept::Exempt, "asks the store to fetch; reads no bill"},
    {"features/cash/screens/cash_flow_screen.cpp", "", Kept::Checked,
     "earlier and today's credit from the store and every kept credit bill: Days/OneSetOfBillsTest.EveryViewCountsTheKeptBillsOnceAndNotTheOneDeletedElsewhere"},
    {"features/reports/providers/reports_provider.cpp", "", Kept::Checked,
     "a period's billed and collected money from the store and the period's kept bills: Days/OneSetOfBillsTest.EveryViewCountsTheKeptBillsOnceAndNotTheOneDeletedElsewhere; sellers count credit "
     "bills (ReportsEngine.TopItemsAreWhatThePeriodSold)"},
    {"features/reports/screens/reports_screen.cpp", "", Kept::Exempt, "asks the store to fetch; the provider counts"},
    {"features/customers/screens/customers_screen.cpp", "", Kept::Checked,
     "the due tab: credit bills named by one matcher (DueBills.TheNameIsTheFirstListedCustomerWhoseNumberIsTheBills); "
     "open balances span the store and every kept credit bill: Days/OneSetOfBillsTest.EveryViewCountsTheKeptBillsOnceAndNotTheOneDeletedElsewhere"},
    {"features/customers/logic/customer_messages.cpp", "", Kept::Exempt, "finds a customer's bills for a message"},
    {"features/checkout/logic/bill_completion.cpp", "", Kept::Exempt, "numbering and the bill being made"},
    {"features/checkout/logic/bill_effects.cpp", "", Kept::Exempt, "tells the reports to recount; counts nothing"},
    {"features/checkout/logic/bill_number_ledger.cpp", "", Kept::Exempt, "numbering"},
    {"features/counter/logic/online_orders.cpp", "", Kept::Exempt, "accepts or refuses an online order"},
    {"features/counter/screens/counter_screen.cpp", "", Kept::Exempt, "finds a bill to reopen"},
    {"features/counter/widgets/online_order_desk.cpp", "", Kept::Exempt, "online orders waiting for the shop"},
    {"features/credits/logic/credit_settle.cpp", "", Kept::Exempt, "settles one bill"},
    {"features/orders/providers/order_sync_step.cpp", "", Kept::Exempt, "takes back one refused change"},
    {"features/credits/providers/credit_settlements_provider.cpp", "", Kept::Exempt, "refreshes the store"},
    {"features/products/logic/picker_state.cpp", "", Kept::Exempt, "stock of the items picked"},
    {"features/receipts/logic/receipt_printing.cpp", "", Kept::Checked,
     "the customer's earlier credit on the receipt counts the kept credit bills the store lacks, as the due tab does: "
     "Days/OneSetOfBillsTest.AReceiptsEarlierCreditIsWhatTheDueTabOwes"},
    {"features/receipts/logic/receipt_text.cpp", "", Kept::Checked,
     "the customer's earlier credit on the receipt counts the kept credit bills the store lacks, as the due tab does: "
     "Days/OneSetOfBillsTest.AReceiptsEarlierCreditIsWhatTheDueTabOwes"},
    {"features/receipts/logic/web_receipt.cpp", "", Kept::Checked,
     "the customer's earlier credit on the receipt counts the kept credit bills the store lacks, as the due tab does: "
     "Days/OneSetOfBillsTest.AReceiptsEarlierCreditIsWhatTheDueTabOwes"},
    {"features/receipts/screens/receipt_screen/receipt_screen.cpp", "", Kept::Exempt, "one bill"},
    {"features/receipts/screens/receipt_screen/receipt_screen_balance.cpp", "", Kept::Exempt, "one bill's balance"},
    {"features/receipts/screens/receipt_screen/receipt_screen_preview.cpp", "", Kept::Checked,
     "hands the kept credit bills to the summary paper uses (Days/OneSetOfBillsTest.AReceiptsEarlierCreditIsWhatTheDueTabOwes); "
     "the screen itself is not driven there"},
    {"features/shell/screens/home_screen.cpp", "", Kept::Exempt, "asks the store to fetch"},
    {"features/wallet/providers/wallet_provider.cpp", "", Kept::Exempt, "one bill a wallet paid"},
    {"features/wallet/screens/wallet_screen.cpp", "", Kept::Exempt, "moves one bill to credit"},
};

TEST(FiguresTable, EveryBillReaderInTheSourcesHasARow) {
  // The word boundaries keep longer names that merely contain ordersProvider out. The second half
  // finds the places that go to the bills kept by day directly, without the store.
  static const QRegularExpression reads(QStringLiteral(R"(\bordersProvider\b|BillHistory::instance\(\))"));
  // Starts at src itself and not at features, because app/main.cpp reads the history too and has a
  // row.
  QList<Hit> hits = scan(QStringLiteral("."), reads);
  // Headers are dropped, so a declaration that only mentions the provider needs no row. A row for
  // a header would match nothing and fail as stale.
  hits.removeIf([](const Hit& h) { return h.file.endsWith(QLatin1String(".h")); });
  expectEveryHitHasARow("bill readers", hits, kBillReaders);
}

// Each place a whole number is made of a fractional one: a shown amount or
// rate must keep its paise (moneyAmountText, formatPrice, percentText).
const QList<Row> kRoundings = {
    {"features/cash/providers/cash_counts_provider.cpp", "QByteArray::number(total, 'f', 0)", Kept::Exempt,
     "a whole amount written as stored JSON, exact"},
    {"features/cash/widgets/calculator_dialog.cpp", "qRound(dx)", Kept::Exempt, "pixels"},
    {"features/support_chat/widgets/pulsing_chat_icon.cpp", "qRound(18", Kept::Exempt, "pixels"},
    {"features/settings/screens/more_screen.cpp", "qRound(tileWidth", Kept::Exempt, "pixels"},
    {"features/products/logic/barcode_labels.cpp", "std::round(layout", Kept::Exempt, "pixels"},
    {"features/products/logic/barcode_labels.cpp", "std::round(widthMm", Kept::Exempt, "printer dots across a label"},
    {"features/receipts/logic/web_receipt.cpp", "std::round(marginMm", Kept::Exempt, "columns of the margins"},
    {"features/orders/providers/order_delivery.cpp", "qRound64(amount * 100)", Kept::Exempt, "to paise"},
    {"features/expenses/screens/expense_bills_screen.cpp", "std::llround(e.rate * 100)", Kept::Exempt, "to paise"},
    {"features/customers/dialogs/settle_due_bill_dialog.cpp", "std::round(payment_.remaining * 100) / 100",
     Kept::Exempt, "to paise"},
    {"features/credits/dialogs/settle_credit_dialog.cpp", "std::round(v * 100) / 100", Kept::Exempt, "to paise"},
    {"features/credits/logic/credit_settle.cpp", "std::round(due * 100) / 100", Kept::Exempt, "to paise"},
    {"features/credits/logic/credit_settle.cpp", "std::round(*owed * 100) / 100", Kept::Exempt, "to paise"},
    {"features/credits/logic/credit_settle.cpp", "std::round(remainingDue / 2)", Kept::Exempt,
     "a suggested half in whole rupees, paid as shown"},
    {"features/customers/logic/due_customers.cpp", "std::llround(remaining / 2)", Kept::Exempt,
     "a suggested half in whole rupees, paid as shown"},
    {"features/loyalty/models/loyalty_settings_model.cpp", "std::round(total)", Kept::Exempt,
     "the points' basis follows the bill's own round-off"},
    {"features/orders/providers/order_stock_effects.cpp", "std::trunc(*quantity)", Kept::Exempt, "quantities"},
    {"features/orders/models/order_model.cpp", "std::trunc(d) == d", Kept::Exempt, "a whole-number test"},
    {"features/orders/models/order_model.cpp", "QString::number(v, 'f', 0) : QString::number(v, 'f', 2)",
     Kept::Exempt, "whole amounts only; others keep their paise"},
    {"features/receipts/logic/receipt_renderer.cpp", "QString::number(q, 'f', 0)", Kept::Exempt, "quantities"},
    {"features/staff/providers/staff_sync_steps.cpp", "std::trunc(id.toDouble())", Kept::Exempt, "ids"},
    {"features/staff/providers/offline_staff.cpp", "QString::number(v.toDouble(), 'f', 0)", Kept::Exempt, "ids"},
    {"features/reports/models/raw_material.cpp", "std::trunc(whole)", Kept::Exempt, "a whole-number test"},
    {"features/products/logic/item_editor.cpp", "std::trunc(product.price)", Kept::Exempt, "a variant's key"},
    {"features/products/logic/add_item.cpp", "std::trunc(value)", Kept::Exempt, "a variant's SKU key"},
    {"features/clients/dialogs/client_dialogs.cpp", "QString::number(next, 'f', 0)", Kept::Exempt,
     "quantities stepped by whole units"},
    {"features/products/screens/instant_add_screen.cpp", "QString::number(t, 'f', 0)", Kept::Exempt,
     "the fixed whole tax choices"},
};

// The rows of this list name a piece of the line, so a second rounding in a listed file needs a
// row of its own unless its line holds the same piece. Credit_settle.cpp has three rows for that
// reason. Headers stay in this scan, unlike in the one for bill readers.
TEST(FiguresTable, EveryRoundingInTheFeaturesHasARow) {
  static const QRegularExpression rounding(
      QStringLiteral(R"('f', 0\)|std::round\(|std::trunc\(|qRound(64)?\(|std::llround\(|wholeNumberText\()"));
  // The first part of the pattern finds a number written without decimals, as in
  // QString::number(q, 'f', 0); the others find calls that make a whole number. A line that picks
  // between 0 and 2 decimals is caught by its first half and needs a row as well.
  expectEveryHitHasARow("roundings", scan(QStringLiteral("features"), rounding), kRoundings);
}

// Each file that takes the digits of a phone number to compare or look one up.
const QList<Row> kPhoneMatchers = {
    {"features/customers/logic/customer_names.cpp", "", Kept::Checked,
     "the one matcher: CustomerNames.PhonesMatchOnlyTheSameNumber"},
    {"features/customers/logic/due_customers.cpp", "", Kept::Checked,
     "names through the one matcher: DueBills.TheNameIsTheFirstListedCustomerWhoseNumberIsTheBills"},
    {"features/receipts/logic/receipt_text.cpp", "", Kept::Checked, "earlier credit found through the one matcher"},
    {"features/customers/logic/customer_messages.cpp", "", Kept::Exempt,
     "writes a number for a message link; compares none"},
    {"features/staff/providers/offline_staff.cpp", "", Kept::Exempt,
     "a staff member the back end may hold, found by name and phone; names no customer"},
    {"features/receipts/logic/receipt_messages.cpp", "", Kept::Exempt,
     "writes a number for a message link; compares none"},
    {"features/customers/screens/customers_screen.cpp", "customerPhoneDigits(p)", Kept::Exempt,
     "the cake customers' filter, keyed as the sent mark is"},
    {"features/customers/screens/customers_table_model.cpp", "", Kept::Exempt,
     "a search by typed digits, and the sent mark keyed by the local ten digits"},
    {"features/loyalty/screens/loyalty_screen.cpp", "", Kept::Exempt,
     "looks up a typed number as typed and as its local ten digits"},
    {"features/orders/models/order_model.cpp", "", Kept::Exempt,
     "a list's \"Customer (<phone>)\" for a bill that names nobody; compares none"},
};

TEST(FiguresTable, EveryPhoneMatcherHasARow) {
  // The pattern is matched against source text, so its last two parts look for a class written as
  // [^0-9] and for \\D as it stands in an ordinary escaped string. Both phoneDigits and
  // PhoneDigits are listed because matching is case-sensitive, and customerPhoneDigits has the
  // capital.
  static const QRegularExpression digits(
      QStringLiteral(R"(isDigit\(\)|phoneDigits|digitsOf\(|PhoneDigits|\[\^0-9\]|\\\\D)"));
  QList<Hit> hits = scan(QStringLiteral("features"), digits);
  // Only files that deal in phone numbers.
  hits.removeIf([](const Hit& h) {
    // A hit carries only its own line, while the word that shows what the digits are for may stand
    // anywhere in the file, so the whole file is read again for each hit.
    QFile f(sourceRoot() + QLatin1Char('/') + h.file);
    // True removes the hit, so a file that cannot be read is left out, in the same way as in
    // scan().
    if (!f.open(QIODevice::ReadOnly)) return true;
    const QString text = QString::fromUtf8(f.readAll());
    // Drops headers, and files that mention neither "phone" nor "mobile" in any case. Digits taken
    // from a quantity in a file without either word need no row; once such a file mentions a
    // phone, its digit lines start to ask for one.
    return h.file.endsWith(QLatin1String(".h")) ||
           !(text.contains(QLatin1String("phone"), Qt::CaseInsensitive) ||
             text.contains(QLatin1String("mobile"), Qt::CaseInsensitive));
  });
  // Most rows here cover a whole file, but the one for customers_screen.cpp names
  // customerPhoneDigits(p), so another line there that takes digits is reported until it has its
  // own row.
  expectEveryHitHasARow("phone matchers", hits, kPhoneMatchers);
}

// Each line comparing a phone as it is written, not by its digits: to such a
// line "+91 98765 43210" and "9876543210" are two people. Each says why that
// is meant, or what it misses; a new one must say so too.
const QList<Row> kPhonesComparedAsText = {
    {"features/bills/board/daily_orders_board.cpp", "a.customerPhone == b.customerPhone", Kept::Exempt,
     "tells whether a card changed since it was drawn; finds nobody"},
    {"features/bills/dashboard/screens/live_dashboard_screen.cpp", "a.phone == b.phone", Kept::Exempt,
     "tells whether a row changed since it was drawn; finds nobody"},
    {"features/wallet/providers/wallet_provider.cpp", "w.customerPhone.trimmed() == phone", Kept::Exempt,
     "a back-end move that names its holder only by phone finds the holder kept with that number; names nobody"},
    {"features/wallet/providers/wallet_provider.cpp", "\"customer_phone\")).toString() == phone", Kept::Exempt,
     "finds the row kept for the wallet just activated, by its customer first"},
    {"features/staff/providers/offline_staff.cpp", "digitsOf(", Kept::Exempt,
     "a staff member the back end may hold, by the digits of the phone; names no customer"},
    {"features/checkout/logic/wallet_match.cpp", "h.customerPhone == q", Kept::Exempt,
     "a wallet found by its holder's number exactly as kept (\"+9198\" finds no \"+91 98\"): "
     "MatchLocalWallet.FindsTheHolderByIdPhoneCardOrName; names nobody"},
    {"features/checkout/logic/wallet_match.cpp", "QStringLiteral(\"phone\"))) == q", Kept::Exempt,
     "prefers, among the back end's hits, the one with the number as typed; names nobody"},
    {"features/checkout/logic/checkout_sheet_rules.cpp", "", Kept::Exempt,
     "the sheet fills a name and says \"Existing Customer\" only for the number exactly as kept: "
     "CustomerForPhone.OnlyAFullNumberFillsAnEmptyName"},
    {"features/checkout/logic/bill_record.cpp", "", Kept::Exempt,
     "the suffix of a new customer's name is spared only for the number exactly as kept"},
    {"features/counter/providers/hold_order_provider.cpp", "", Kept::Exempt,
     "a parked bill replaced by its own phone as this till wrote it; names nobody"},
    {"features/party_hall/logic/booking_delivery.cpp", "", Kept::Exempt,
     "a booking this till sent, known again by the phone it sent; names nobody"},
};

TEST(FiguresTable, EveryPhoneComparedAsTextHasARow) {
  // Looks for == or != with a phone on either side: a name ending in phone, Phone or mobileNumber,
  // or a value read by the key "phone" or "customer_phone". The line w.customerPhone.trimmed() ==
  // phone is caught by its right side, as the call to trimmed() stands between the left name and
  // the sign. On the right the name must end after phone, so == phoneBook is passed over.
  static const QRegularExpression asText(QStringLiteral(
      R"(mobileNumber\s*[!=]=|[!=]=\s*[\w.]*mobileNumber|[Pp]hone(\(\w*\))?\s*[!=]=|[!=]=\s*[\w.]*[Pp]hone(\(\w*\))?\b(?!_)|"(customer_)?phone"\)+(\.toString\(\))?(\.trimmed\(\))?\s*[!=]=)"));
  // The pattern sees only how a line is written, not what its values hold, so a line in
  // offline_staff.cpp that already compares by digits is caught too and has a row saying so.
  // Headers are scanned here as well.
  expectEveryHitHasARow("phones compared as text", scan(QStringLiteral("features"), asText), kPhonesComparedAsText);
}

}  // namespace
}  // namespace tallimor
