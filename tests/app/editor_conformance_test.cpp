// Every editor, settings record, row action and demo route row of the program,
// read from the sources, has a row here; each cell of a row names the scenario
// test that shows the rule, or says why the rule does not apply. A new editor,
// action or route without a row fails the first tests below.
#include "core/providers/settings_record.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <iostream>

namespace tallimor {
namespace {

// The path the compiler was given for this file, cut to its folder and led two levels up, so
// tests/app/../.. is the top of the source tree. The finders below read the sources there while
// the tests run, not in the build folder. Moving this file deeper or higher needs another count of
// "/..", and running the tests where the sources are not at that path finds nothing, which the
// lower bounds in the tests report.
QString root() { return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../.."); }

// A file that cannot be opened gives an empty string and no error. Each finder then simply matches
// nothing in it, so a renamed or moved source shows up only later: as a lower bound not reached,
// or as table rows the sources no longer hold.
QString textOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Full paths of the files below a folder of the source tree, its subfolders included. Both callers
// take the default pattern, so what they look for is searched in .cpp files only: a write call or
// a test written in a header is not counted. The paths keep the "/../.." of root(); callers use
// them to open the file or to take its base name, never to compare them.
QStringList filesUnder(const QString& folder, const QString& pattern = QStringLiteral("*.cpp")) {
  QStringList out;
  // The iterator filters by name pattern and gives plain files only, so a folder whose name
  // happens to end in .cpp is not handed on to textOf().
  QDirIterator it(root() + QLatin1Char('/') + folder, {pattern}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) out << it.next();
  // QDirIterator promises no order, so the list is sorted to be the same on every machine and
  // every run.
  out.sort();
  return out;
}

// --- E: what writes --------------------------------------------------------

// A write through the client, a store's create/update/save/delete (and the
// like) called on a store read from the container or held by name (`bill`:
// the cart a picker reaches through its billing gate), a store's write called
// by its class or namespace name (the attendance day, the payroll month), or a
// permissions change.
const QRegularExpression& writeCall() {
  // Four alternatives. A client name needs one of its sending methods. A store, read from a
  // container or held by a listed name, needs a verb and then a capital:
  // `.read(productsProvider).updateStock(` matches, a bare `products->update(` does not. A call by
  // class or namespace name needs co_await before it, and there the capital may be missing.
  // Permissions need set plus a capital, or saveWhileWaited. A store held under a new variable
  // name is seen only once that name is added here.
  static const QRegularExpression re(QStringLiteral(
      R"re((?:\b(?:api|api_|client|http_)(?:->|\.)(?:post|put|del|patch|postMultipart)\(|(?:\.read\(\w+Provider\)\.|\b(?:products|store|store_|orders|notifier|staff|expenses|customers|wallet|offers|clients|categories|bill|service|service_)(?:->|\.))(?:create|update|save|delete|add|settle|activate|refill|hardDelete|cancel|refund|restore|book)[A-Z]\w*\(|\bco_await\s+\w+::(?:save|change|mark|delete|generate|add|clear)[A-Z]?\w*\(|\bpermissions(?:->|\.)(?:set[A-Z]\w*|saveWhileWaited)\())re"));
  return re;
}

// The class of each function defined at the start of a line; "file:<name>"
// for a free function.
QList<QPair<qsizetype, QString>> definitions(const QString& text, const QString& file) {
  // A definition is a line that begins in the first column and reaches a "(" with no ";" before
  // it. The lookahead drops indented lines, preprocessor lines, comments, closing braces and the
  // listed keywords. It compares only the first letters, so a return type that begins with "const
  // " is not taken as a definition either, and the writes of such a function count for the
  // definition before it. The lazy group ends at the first "(", which leaves the return type and
  // the name.
  static const QRegularExpression head(
      QStringLiteral(R"(^(?![ \t#/}]|namespace|class|struct|enum|using|template|static_assert|extern|const |inline const)([^;\n]*?)\()"),
      QRegularExpression::MultilineOption);
  // Run over the text before the "(", anchored at its end, so only the name being defined counts
  // and not a qualified return type. "Task<void> AddItemScreen::save" gives AddItemScreen, while
  // "std::vector<int> helper" gives no match and is a free function. With A::B::f the part next to
  // the function name wins, which is B. The optional tilde lets a destructor count for its class
  // too.
  static const QRegularExpression qualified(QStringLiteral(R"((\w+)::~?\w+\s*$)"));
  QList<QPair<qsizetype, QString>> out;
  // Matches come from the start of the text to its end, so the list is in rising order of
  // position. editorsInSources() relies on that order when it stops at the first definition past a
  // write.
  for (auto m = head.globalMatch(text); m.hasNext();) {
    const auto h = m.next();
    const auto q = qualified.match(h.captured(1));
    // The position kept is that of the line's first character, not of the name, so anything
    // written in the parameters or the body lies after it. It is an offset into the same text that
    // the write calls are searched in; the two can be compared only while both come from one
    // reading of the file.
    out.append({h.capturedStart(), q.hasMatch() ? q.captured(1) : QStringLiteral("file:") + file});
  }
  return out;
}

// Gives each write call to the definition it stands under: the last one that starts at or before
// it. With AddStaffScreen defined at 100 and StaffNotifier at 900, a write at 500 belongs to
// AddStaffScreen and one at 950 to StaffNotifier. Bodies are not parsed. A lambda inside a
// function is indented and so is no definition of its own, and its writes go to the function
// around it.
QSet<QString> editorsInSources() {
  QSet<QString> out;
  for (const QString& path : filesUnder(QStringLiteral("src/features"))) {
    const QString text = textOf(path);
    // The base name without folder or the last extension becomes part of the row's name, as in
    // "file:item_editor". Free functions of one file therefore share one row, and two files of the
    // same name in different folders would share it as well.
    const QString file = QFileInfo(path).completeBaseName();
    const auto defs = definitions(text, file);
    // The whole text is searched, comments and strings included, so a write call quoted in a
    // comment asks for a row just as a real one does.
    for (auto m = writeCall().globalMatch(text); m.hasNext();) {
      const qsizetype at = m.next().capturedStart();
      // Where a write stands before the first definition found, for example in a class body at the
      // top of the file, no class name is known yet and the file itself is its owner.
      QString owner = QStringLiteral("file:") + file;
      for (const auto& [pos, name] : defs) {
        // Works only because definitions() returns rising positions: once one lies past the write,
        // all later ones do too, and the owner set last is the nearest one before it. Sorted any
        // other way, the loop would stop early and name the wrong class.
        if (pos > at) break;
        owner = name;
      }
      // A set, since one class usually writes in several places, and perhaps in several files, but
      // has a single row in the table.
      out.insert(owner);
    }
  }
  return out;
}

// --- S, A, D ----------------------------------------------------------------

QStringList settingsKinds() {
  // Asks the program's own code instead of reading its text: each number from 0 up to
  // kSettingsKindCount is cast to a kind and its route gives the type, such as "receipt", which is
  // the name of its row. A new kind is seen as soon as the count includes it.
  QStringList out;
  for (int i = 0; i < kSettingsKindCount; ++i) {
    const QString type = settingsRoute(SettingsKind(i)).type;
    // A kind whose route has no type still gets a name, such as "kind 3". No row is called that,
    // so the kind is reported as lacking a row instead of turning up as an empty name in the
    // message.
    out << (type.isEmpty() ? QStringLiteral("kind %1").arg(i) : type);
  }
  return out;
}

// Reads the actions of a bill's row from the enum in the header, so `Edit, Restore` becomes
// bills:Edit and bills:Restore. The text between two commas is taken whole apart from the blanks
// around it. An enumerator given a value or a comment would carry that into its name and match no
// row.
QStringList billActions() {
  // The class [^}] also takes line breaks, so the enum may be spread over several lines. The match
  // needs the exact opening `enum class Action {`: with an underlying type or another spacing
  // nothing is found, and the lower bound of three actions in the test fails.
  static const QRegularExpression re(QStringLiteral(R"(enum class Action \{([^}]*)\})"));
  const auto m = re.match(textOf(root() + QStringLiteral("/src/features/bills/screens/bills_table_model.h")));
  // Without a match captured(1) is an empty string, SkipEmptyParts drops it, and the list stays
  // empty instead of holding one nameless action.
  QStringList out;
  for (const QString& a : m.captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts))
    out << QStringLiteral("bills:") + a.trimmed();
  return out;
}

// Looks for the buttons only inside the function that builds the action bar, so that an add(...)
// with a text elsewhere in the same file is not mistaken for a button of the receipt.
QStringList receiptButtons() {
  const QString text = textOf(root() + QStringLiteral("/src/features/receipts/screens/receipt_screen/receipt_screen.cpp"));
  // The first place where the qualified name stands in the file is taken for the definition. When
  // it is missing, no end is found either, the piece searched is empty and no button is returned;
  // the test's lower bound of seven then fails.
  const qsizetype from = text.indexOf(QStringLiteral("ReceiptScreen::buildActionBar"));
  // A closing brace alone in the first column ends the function, since the braces of inner blocks
  // are indented. This rests on the layout of the source and not on counting braces.
  const qsizetype to = text.indexOf(QStringLiteral("\n}\n"), from);
  // The button's text must be a QStringLiteral written directly as the first argument of add(,
  // with no blank or line break between them; a label passed as a variable is not seen. The
  // delimiter "re" on the raw string is needed because the pattern itself contains a bracket
  // followed by a quote, which would end a plain raw string.
  static const QRegularExpression re(QStringLiteral(R"re(\badd\(QStringLiteral\("([^"]+)"\))re"));
  QStringList out;
  // Each label is taken as it stands in the source, capitals and blanks included:
  // add(QStringLiteral("BALANCE DUE") gives "receipt:BALANCE DUE". Changing a label in the program
  // therefore asks for the same change in the table.
  for (auto m = re.globalMatch(text.mid(from, to - from)); m.hasNext();) out << QStringLiteral("receipt:") + m.next().captured(1);
  return out;
}

// One row per route row of the three demo tables: its file, the first text in
// it (the path it answers) and the methods it names.
QStringList demoRouteRows() {
  // A route row begins either with r.push_back({ or with a call of addCollection or addItem whose
  // first argument is r. The comma after r is part of the pattern, which keeps a helper's own
  // definition, with a type before the parameter, from counting as a row. A route table held under
  // a name other than r would not be seen.
  static const QRegularExpression start(QStringLiteral(R"(\br\.push_back\(\{|\badd(?:Collection|Item)\(r,)"));
  // The raw string needs its own delimiter here as well, because the pattern has a quote right
  // after a bracket. The group may be empty, so a row whose first string is "" is still told apart
  // from a row without any string.
  static const QRegularExpression literal(QStringLiteral(R"re("([^"]*)")re"));
  // Whole words in capitals only, wherever they stand: in a string, as part of a qualified name or
  // in a comment within the row.
  static const QRegularExpression method(QStringLiteral(R"(\b(GET|POST|PUT|PATCH|DELETE)\b)"));
  QStringList out;
  // The files are read in this fixed order, and each one's base name begins the names of its rows,
  // so the same path answered in two files makes two rows.
  for (const char* file : {"src/core/network/demo/demo_dio_interceptor.cpp", "src/core/network/demo/demo_shop_routes.cpp",
                           "src/core/network/demo_http_client.cpp"}) {
    const QString text = textOf(root() + QLatin1Char('/') + QLatin1String(file));
    // starts and kinds are filled together and share one index: kinds[i] belongs to the row that
    // begins at starts[i]. The positions must all be known before the rows are cut, because a row
    // ends where the next one begins.
    QList<qsizetype> starts;
    QStringList kinds;
    for (auto m = start.globalMatch(text); m.hasNext();) {
      const auto hit = m.next();
      starts << hit.capturedStart();
      // Cuts the match down to the call's name. "r.push_back({" becomes "r.push_back" before the
      // bracket and "push_back" after the last dot; "addItem(r," has no dot and stays "addItem".
      // The name then shows whether the row was written out by hand or made by a helper.
      kinds << hit.captured(0).section(QLatin1Char('('), 0, 0).section(QLatin1Char('.'), -1);
    }
    for (qsizetype i = 0; i < starts.size(); ++i) {
      // A row reaches up to the start of the next one, and the last row of a file up to the end of
      // the text. Whatever lies between two rows, such as a helper function, is thus part of the
      // row before it.
      const QString row = text.mid(starts[i], (i + 1 < starts.size() ? starts[i + 1] : text.size()) - starts[i]);
      // Only the first string counts, and it need not be a path. Where a row checks its method or
      // sets a header before it names any path, that text stands in its place, as in the table's
      // "push_back PUT PUT" and "push_back Content-Type POST". Putting another string in front of
      // it in the source renames the row.
      const auto first = literal.match(row);
      QStringList methods;
      // Methods are looked for in the first 400 characters only, so that a method word far down in
      // a long handler, or in code after the last row, is not taken for one the row answers. A
      // condition naming a method must stand within that reach to count.
      for (auto m = method.globalMatch(row.left(400)); m.hasNext();) methods << m.next().captured(1);
      // Duplicates go and the rest is sorted, so neither repetition nor the order of the
      // conditions in the source changes the name: PUT, PATCH and PUT again give "PATCH,PUT".
      methods.removeDuplicates();
      methods.sort();
      // Four parts with a blank between them: file, kind, first string, methods. "-" stands for a
      // row without a string. Without a method the last part is empty but its blank remains, so
      // "demo_dio_interceptor addItem /api/staff/ " ends in a blank. The names in kDemoRoutes are
      // compared letter for letter and must keep that blank.
      out << QFileInfo(QLatin1String(file)).completeBaseName() + QLatin1Char(' ') + kinds[i] + QLatin1Char(' ') +
                 (first.hasMatch() ? first.captured(1) : QStringLiteral("-")) + QLatin1Char(' ') + methods.join(QLatin1Char(','));
    }
  }
  return out;
}

// --- the table --------------------------------------------------------------

// A cell: "T:Suite.Name" (the scenario test), "n/a: why", or "open: what is
// still to be written" (counted and printed, so what is missing shows).
struct Row {
  // Must be spelled exactly as the finder for its table gives it: a class name or "file:" and a
  // base name for an editor, the route's type for a setting, "bills:", "receipt:" or "list:" and a
  // name for an action, and the four parts joined by demoRouteRows() for a demo route.
  const char* instance;
  // One cell for each lettered question above its table, in that order. The number is not held by
  // the type; the last test checks it, with six for an editor, three for a setting or an action
  // and one for a demo route. A cell left out moves the later ones under the wrong question, and
  // only the count shows it.
  std::vector<const char*> cells;
};

// The answer to (a) for the stores, which open no form: it begins with "n/a", so the check of the
// cells takes it as a reason and looks for no test.
constexpr const char* kRecordOnly = "n/a: keeps no record of its own; the store it calls has the row";

// E: (a) untouched Save, (b) one field, (c) lost answer then Save again,
// (d) load 500 or held, (e) 422 in its words with the form open, (f) restart.
const Row kEditors[] = {
    {"AddStaffScreen",
     {"T:StaffManagementScreenTest.AMemberTappedInTheListIsEditedByHisIdNeverAddedAgain",
      "T:StaffManagementScreenTest.AMemberTappedInTheListIsEditedByHisIdNeverAddedAgain",
      "n/a: a change sets the values it names; sent again it sets them again",
      "n/a: an edit sends only the fields changed from the record it opened with; nothing unread goes over the shop's",
      "T:StaffManagementScreenTest.ARefusedAdditionKeepsTheFormAndSaysWhy",
      "T:StaffStoreTest.AChangeGoesToTheMembersOwnIdAndWaitsOfflineUntilDelivered"}},
    {"StaffNotifier",
     {kRecordOnly, "T:StaffStoreTest.AChangeGoesToTheMembersOwnIdAndWaitsOfflineUntilDelivered",
      "T:StaffStoreTest.AdditionsWithoutAConnectionAreEachKeptQueuedAndDeliveredOnce", "n/a: no form",
      "T:StaffStoreTest.AChangeGoesToTheMembersOwnIdAndWaitsOfflineUntilDelivered",
      "T:StaffStoreTest.AChangeToAMemberNotYetDeliveredRidesOnHisAddition"}},
    {"StaffManagementScreen",
     {"n/a: deletes only", "T:StaffManagementScreenTest.CardsOpenTheFormFilledTheScreensAndTheDeletion",
      "T:StaffManagementScreenTest.ADeletionEndsRefusedInTheBackEndsWordsOrQueued", "n/a: nothing read for a deletion",
      "T:StaffManagementScreenTest.ADeletionEndsRefusedInTheBackEndsWordsOrQueued",
      "T:StaffManagementScreenTest.ADeletionEndsRefusedInTheBackEndsWordsOrQueued"}},
    {"AttendanceManagementScreen",
     {"T:AttendanceScreensTest.ASaveSendsOnlyTheMarksChangedHereOverWhatAnotherTillSavedMeanwhile",
      "T:DailyAttendanceTest.ASaveLaysOnlyTheFieldsChangedHereOverTheDayAsReadAtThePress",
      "T:DeliveryPeopleTest.AMarkWhoseAnswerWasLostIsOneMarkOnTheBackEnd",
      "T:AttendanceScreensTest.AChangeSavedWhileTheDayCannotBeReadWaitsAndGoesOnlyWithWhatItChanged",
      "T:AttendanceScreensTest.MarkingADayAndSavingItQueuesAndSends",
      "T:StoreKillTest.AChangeCutOffAtAnyWriteEndsOnceOnTheBackEndAndTheTillOrOnNeither"}},
    {"PayrollDetailsScreen",
     {"T:PayrollScreensTest.TheDayPopupSendsOnlyWhatItChangedAndKeepsWhatItDoesNotShow",
      "T:PayrollScreensTest.TheDayPopupSendsOnlyWhatItChangedAndKeepsWhatItDoesNotShow",
      "T:DeliveryPeopleTest.AMarkWhoseAnswerWasLostIsOneMarkOnTheBackEnd",
      "T:PayrollScreensTest.ADayChangedWhileItCannotBeReadWaitsAndGoesOnlyWithWhatItChanged",
      "T:DeliveryPeopleTest.ARefusedMarkIsUndoneAndTheSheetShowsTheBackEndsDay",
      "T:DailyAttendanceTest.CalendarMarksAreQueuedAndAPullKeepsThem"}},
    {"PayrollScreen",
     {"n/a: deletes only", "n/a: deletes only", "n/a: takes a slip off this till and its upload queue; nothing is sent",
      "n/a: nothing read for a deletion", "n/a: nothing is sent, so nothing is refused",
      "T:PayrollMonthTest.ADeletedSlipLeavesTheUploadQueue"}},
    {"file:payroll_month",
     {kRecordOnly, "T:PayrollScreensTest.TheDayPopupSendsOnlyWhatItChangedAndKeepsWhatItDoesNotShow",
      "T:DeliveryPeopleTest.AMarkWhoseAnswerWasLostIsOneMarkOnTheBackEnd",
      "n/a: no form; it lays the change its popup gives it over the day read at the press",
      "T:DeliveryPeopleTest.ARefusedMarkIsUndoneAndTheSheetShowsTheBackEndsDay",
      "T:DailyAttendanceTest.CalendarMarksAreQueuedAndAPullKeepsThem"}},
    {"file:item_editor",
     {"T:LoadItemEditor.TheStoredFractionTagIsKeptWhileTheSellModeStays", "T:ItemSaveTest.SimpleModeOnAVariantItemUpdatesOnlyTheFirstProduct",
      "T:ItemSaveTest.ARestockWhoseAnswerWasLostIsAddedOnceWhenSavedAgain", "T:ItemSaveTest.ABarcodeIsCheckedAgainstTheListShownWhileItReloads",
      "T:ItemSaveTest.OneFailedUpdateIsReportedAndTheOthersAreSavedOnce",
      "T:ItemSaveTest.AnOfflineSaveKeepsEverythingAndAddsTheBatchOnceWhenRetried"}},
    {"ProductsNotifier",
     {kRecordOnly, "T:ItemSaveTest.AnAdvanceSaveSendsWhatWasChangedOverAnotherTillsEditsOnOneRead",
      "T:ItemSaveTest.ARestockWhoseAnswerWasLostIsAddedOnceWhenSavedAgain", "T:AddItemScreenTest.ASameNameIsLookedForOnlyInItemsThatWereRead",
      "T:ProductsStoreTest.FailedWritesReportTheBackEndsReason",
      "T:StockKillTest.KilledEditorRestocksCountOnceAndASaveAfterTheRestartAddsNothing"}},
    {"AddItemScreen",
     {"n/a: adds only", "n/a: adds only", "n/a: adds only; a lost answer of a creation is the keyed creations' rule, not an update's",
      "T:AddItemScreenTest.ASameNameIsLookedForOnlyInItemsThatWereRead", "T:AddItemScreenTest.WithoutTheBackEndTheFormStaysAsItWas",
      "T:ProductsStoreTest.AProductCreatedDuringALoadJoinsTheListTheLoadBrings"}},
    {"InstantAddScreen",
     {"n/a: adds only", "n/a: adds only", "n/a: adds only; a lost answer of a creation is the keyed creations' rule, not an update's",
      "T:InstantAddScreenTest.ASaveBeforeTheItemsWereEverReadIsRefusedUntilTheyAre", "T:InstantAddScreenTest.ARefusedSaveKeepsFormAndCart",
      "T:ProductsStoreTest.AProductCreatedDuringALoadJoinsTheListTheLoadBrings"}},
    {"file:catalogue_sync",
     {kRecordOnly, "n/a: delivery", "T:StockMovementsTest.AnEqualCountAfterALostSendIsThisTillsOnlyByItsKey", "n/a: delivery",
      "T:StockMovementsTest.AnEarlierWholeCountIsDeliveredOnceAndARefusalIsKeptForAPerson",
      "T:StockKillTest.KilledTillMovesTheBackEndsCountByEachSaleAndRestockOnce"}},
    {"CustomerFormScreen",
     {"T:EditorDriversTest.ASaveOfAnUntouchedRecordWritesNothingOrExactlyWhatIsStored",
      "T:CustomerFormTest.AChangeSendsOnlyItsFieldsOverAnotherTillsChangeMadeMeanwhile",
      "n/a: an activation is one intent; a repeat after a refusal is a new press",
      "T:CustomerFormTest.AnActivationRefusedOrNotYetPossibleKeepsTheFormOpenAndListsNoHolder",
      "T:CustomerFormTest.AnActivationRefusedOrNotYetPossibleKeepsTheFormOpenAndListsNoHolder",
      "T:CustomerFormTest.AnActivationRefusedOrNotYetPossibleKeepsTheFormOpenAndListsNoHolder"}},
    {"WalletNotifier",
     {kRecordOnly, "n/a: activation", "T:WalletMovesTest.APaymentWhoseAnswerWasLostArrivesOnceWhateverTheTillCounted", "n/a: no form",
      "T:CustomerFormTest.AnActivationRefusedOrNotYetPossibleKeepsTheFormOpenAndListsNoHolder",
      "T:WalletMovesTest.APaymentWhoseAnswerWasLostArrivesOnceWhateverTheTillCounted"}},
    {"CustomerNotifier",
     {kRecordOnly, "T:CustomerFormTest.AChangeSendsOnlyItsFieldsOverAnotherTillsChangeMadeMeanwhile",
      "T:CustomerStoreTest.AnOfflineCustomerArrivesOnceThoughItsAnswerWasLost", "n/a: no form; it sends the customer its form gives it",
      "T:CustomerFormTest.ASaveTheBackEndRefusesIsSaidInRedWithTheFormOpen", "T:CustomerStoreTest.SavesWaitingAcrossARestartAreListedAndArriveAsOneCustomerEach"}},
    {"file:customer_provider",
     {kRecordOnly, "n/a: delivers the saves its form made; the form's rows hold the edit",
      "T:CustomerStoreTest.AnOfflineCustomerArrivesOnceThoughItsAnswerWasLost", "n/a: a delivery sends the save as queued; it reads nothing",
      "T:CustomerStoreTest.AQueuedCustomerRefusedForGoodWaitsForAPersonAndBlocksNothing", "T:CustomerStoreTest.SavesWaitingAcrossARestartAreListedAndArriveAsOneCustomerEach"}},
    {"CustomersScreen",
     {"n/a: deletes only", "n/a: deletes only", "T:CustomerStoreTest.TheLocalRowGoesOnlyWhenTheBackEndAgreesToTheDelete", "n/a: nothing read",
      "T:CustomersScreenTest.TheListShowsEachCustomerAndItsRowActionsWork",
      "n/a: a deletion is done only once the back end agreed; nothing of it waits on the till across a restart"}},
    {"ReceiptScreen",
     {"n/a: actions, see the A rows", "n/a: actions", "T:OrderDeliveryTest.ABillDeletedForGoodIsDeletedUnderTheBackEndsIdOrNowhere", "n/a: actions",
      "T:OrdersStoreTest.ARefusedDeleteLeavesTheBillListedAndCached", "T:OrdersKillTest.ABillDeletedByAKilledTillIsGoneFromBothOrInBoth"}},
    {"OrdersNotifier",
     {kRecordOnly, "n/a: see the A rows", "T:OrdersKillTest.ChangedAndRenumberedBillsAreStoredOnceWithTheirLastChange", "n/a: no form",
      "T:OrdersStoreTest.ARefusedDeleteLeavesTheBillListedAndCached",
      "T:OrdersStoreTest.ABillKeptByDayGoesOnlyWithADeleteTheBackEndTakes"}},
    {"file:orders_provider",
     {kRecordOnly, "n/a: a progress report of the synchroniser, not a record of the shop's",
      "n/a: a report; a lost one is not wanted again", "n/a: no form", "n/a: a report; no person waits on it",
      "n/a: a report; nothing of it is kept"}},
    {"file:bill_completion",
     {"n/a: billing again completes the bill anew: like every completion it takes the press's moment and today's next "
      "token; its number, status and lines stay, under its own id (the next cell)",
      "T:BillCompletionTest.AnEditKeepsItsNumberAndKeepsTheCartWhenTheChangeCannotBeSent",
      "T:OrdersKillTest.ChangedAndRenumberedBillsAreStoredOnceWithTheirLastChange",
      "T:BillCompletionTest.AnEditOfABillTheStoreDoesNotHoldIsRefusedNotRenumbered",
      "T:BillCompletionTest.AnEditKeepsItsNumberAndKeepsTheCartWhenTheChangeCannotBeSent",
      "T:CheckoutKillTest.KilledTillKeepsEveryAnsweredBillAndNeverRepeatsANumber"}},
    {"BillsScreen",
     {"n/a: actions, see the A rows", "n/a: actions", "T:OrderDeliveryTest.AStatusSetAfterTheAnswerWasLostReachesTheCopyTheLookupFinds",
      "T:BillsScreenTest.EditOrRestoreOfABillKeptOnlyByDayIsRefusedBeforeThePin", "T:BillsScreenTest.ARestoreTheBackEndRefusesSaysItsReason",
      "T:OrderStatusKillTest.ACancelCutOffByAKillIsEitherWaitingToBeSentOrNotShownAtAll"}},
    {"file:credit_settle", {"n/a: a payment is a relative change", "T:SettlementTest.APaymentIsAddedToTheTagsAnotherTillLeftNotOverThem", "T:SettlementTest.QueuedPaymentsGoOnTheTagsTheBackEndHoldsWhenTheyAreDelivered",
      "T:CreditSettleTest.APaymentWhoseRecordsCouldNotBeReadIsRefusedAndSendsNothing",
      "T:CreditSettleTest.ARefusalIsRedWithTheBackEndsWordsAndChangesNothing", "T:CreditSettleTest.AQueuedPaymentCountsOnceOnTheDayItWasTaken"}},
    {"CreditSettlementsNotifier",
     {kRecordOnly, "n/a: a payment is a relative change; it adds its amount to the record as the back end holds it",
      "T:CreditSettleTest.APaymentWhoseAnswerWasLostArrivesOnceWhateverTheTillsCopySaid",
      "T:CreditSettleTest.APaymentWhoseRecordsCouldNotBeReadIsRefusedAndSendsNothing",
      "T:CreditSettleTest.ARefusalIsRedWithTheBackEndsWordsAndChangesNothing", "T:ShopDayKillTest.AKilledTillsCreditPaymentsReachTheBackEndOnce"}},
    {"file:order_stock_effects",
     {"n/a: moves stock, no form", "n/a: no form", "T:StockMovementsTest.AnEqualCountAfterALostSendIsThisTillsOnlyByItsKey", "n/a: no form",
      "n/a: no form", "T:StockEffectsTest.ASaleStoredBeforeAStopMovesItsStockOnceAfterTheStart"}},
    {"file:print_queue_worker",
     {"n/a: a worker, no form", "n/a", "T:PrintQueueWorkerTest.AJobWhoseAcknowledgementFailedIsOnlyAcknowledgedAgainEvenAfterARestart", "n/a",
      "n/a: a worker", "T:PrintQueueWorkerTest.AJobWhoseAcknowledgementFailedIsOnlyAcknowledgedAgainEvenAfterARestart"}},
    {"ShopAdminScreen",
     {"n/a: a PIN is typed new each time; no stored record is opened into the form", "T:AdminScreensTest.AChangedPinGoesOverTheRulesAnotherTillSetSinceTheScreenOpened", "n/a: a PIN is a whole value", "T:AdminScreensTest.AGateWhoseRecordCouldNotBeReadRefusesWithoutOfferingANewPassword",
      "T:AdminScreensTest.AChangeTheBackEndRefusesIsSaidOnItsFormAndKeptNowhereAndAnUnansweredOneWaits", "T:PermissionsTest.PinsLiveInTheSecretStoreAndNeverInThePreferencesFile"}},
    {"PermissionsScreen",
     {"n/a: no Save; each switch and the device role are one change each", "T:PermissionsTest.SetRoleFeatureAddsOnceRemovesAndAlwaysSaves", "n/a: a switch is a whole value",
      "T:AdminScreensTest.AGateWhoseRecordCouldNotBeReadRefusesWithoutOfferingANewPassword", "T:AdminScreensTest.AChangeTheBackEndRefusesIsSaidOnItsFormAndKeptNowhereAndAnUnansweredOneWaits", "T:AdminScreensTest.ASwitchedRuleShowsWhenOpenedAgainAndAfterARestart"}},
    {"file:admin_gate",
     {"n/a: a gate", "n/a: a gate", "n/a: a gate", "T:PermissionsTest.AFailedReadWithNothingStoredLocksEveryGateAndSendsNothing",
      "T:AdminScreensTest.AFirstPasswordTheBackEndRefusesIsSaidOnItsDialogAndSetNowhere",
      "T:PermissionsTest.StoredRoleGatesFromTheFirstCheckWhileTheBackEndIsSlow"}},
    {"BusinessSettingsScreen", {"T:SettingsScreensOverTheShopsCopyTest.AnUnreadRecordRefusesEditsAndAnEditSendsOnlyItsChangeOverTheShopsCopy", "T:SettingsScreensOverTheShopsCopyTest.AnUnreadRecordRefusesEditsAndAnEditSendsOnlyItsChangeOverTheShopsCopy", "n/a: whole values", "T:SettingsScreensOverTheShopsCopyTest.AnUnreadRecordRefusesEditsAndAnEditSendsOnlyItsChangeOverTheShopsCopy", "T:BusinessSettingsScreenTest.ARefusedSaveSaysTheBackEndsWordsAndKeepsTheTypedForm", "T:SettingsScreensOverTheShopsCopyTest.ASavedFormShowsItsValuesWhenOpenedAgainAndAfterARestart"}},
    {"file:receipt_settings_form", {"T:SettingsScreensOverTheShopsCopyTest.AnUnreadRecordRefusesEditsAndAnEditSendsOnlyItsChangeOverTheShopsCopy", "T:SettingsScreensOverTheShopsCopyTest.AnUnreadRecordRefusesEditsAndAnEditSendsOnlyItsChangeOverTheShopsCopy", "n/a: whole values", "T:SettingsScreensOverTheShopsCopyTest.AnUnreadRecordRefusesEditsAndAnEditSendsOnlyItsChangeOverTheShopsCopy", "T:SettingsScreensOverTheShopsCopyTest.ARefusedEditIsSaidOnTheOpenFormInTheBackEndsWordsAndQueuesNothing", "T:SettingsScreensOverTheShopsCopyTest.ASavedFormShowsItsValuesWhenOpenedAgainAndAfterARestart"}},
    {"ShopProfileEditor",
     {"T:EditorDriversTest.ASaveOfAnUntouchedRecordWritesNothingOrExactlyWhatIsStored", "T:ShopProfileScreenTest.ASaveSendsOnlyTheTextsChangedFromThoseTheFormOpenedWith", "n/a: whole values",
      "T:ShopProfileScreenTest.ASaveSendsOnlyTheTextsChangedFromThoseTheFormOpenedWith",
      "T:ShopProfileScreenTest.AFailedSaveKeepsTheTypedTextsAndTheStoredOnes",
      "T:ShopProfileScreenTest.SaveNeedsANameAndSendsTheTextsAsTyped"}},
    {"file:country_selection", {"n/a: one choice", "T:SettingsScreensOverTheShopsCopyTest.ACountryChosenOnAShopsTillGoesOverTheShopsCopyOrIsRefusedOnTheList", "n/a: whole value", "T:SettingsScreensOverTheShopsCopyTest.ACountryChosenOnAShopsTillGoesOverTheShopsCopyOrIsRefusedOnTheList", "T:SettingsScreensOverTheShopsCopyTest.ACountryChosenOnAShopsTillGoesOverTheShopsCopyOrIsRefusedOnTheList", "T:SettingsScreensOverTheShopsCopyTest.ACountryChosenOnAShopsTillGoesOverTheShopsCopyOrIsRefusedOnTheList"}},
    {"DevicePrinterSettingsScreen", {"n/a: this device's settings, kept here only", "n/a", "n/a", "n/a", "n/a", "T:DevicePrintSettings.UpdatesSurviveARestart"}},
    {"PrinterSettingsScreen", {"n/a: this device's settings", "n/a", "n/a", "n/a", "n/a", "T:PrinterProviderTest.StartUpReconnectsASavedNetworkPrinter"}},
    {"PrinterNotifier", {"n/a: a printer, not a record", "n/a", "n/a", "n/a", "n/a", "n/a"}},
    {"CustomizedLayoutScreen", {"n/a: this device's layout", "n/a", "n/a", "n/a", "n/a", "T:LayoutSettingsTest.PresetsAndSingleSwitchesPublishThenStoreEveryKey"}},
    {"LoyaltySettingsView",
     {"T:LoyaltySettingsForm.ARoundTripKeepsFieldsWithoutControls", "n/a: this till's own rules, kept in its preferences; no other till holds a copy", "n/a: whole values",
      "n/a: read from this till's preferences only; nothing comes from the back end",
      "n/a: kept in this till's preferences only; no back end answers its save",
      "T:LoyaltyStoreTest.StoredSettingsHoldFromTheFirstRead"}},
    {"ExpenseBillsScreen", {"T:EditorDriversTest.ASaveOfAnUntouchedRecordWritesNothingOrExactlyWhatIsStored",
      "T:EditorDriversTest.AnEditOfOneFieldIsOneWriteToItsRecordOverAnotherTillsChange",
      "n/a: an edit sets the values it names; sent again it sets them again",
      "T:ExpensesTest.AnEditOfARowShownFromTheCacheWaitsAndGoesOnlyWithItsFieldOverTheShopsCopy", "T:EditorDriversTest.ARefusedSaveSaysTheBackEndsWordsWithTheEditorOpenAsTyped",
      "T:ExpensesTest.OfflineAddsEditsAndDeletesSurviveARestartAndAreDeliveredOnce"}},
    {"ExpensesNotifier", {kRecordOnly, "T:ExpensesTest.AnEditOfARowShownFromTheCacheWaitsAndGoesOnlyWithItsFieldOverTheShopsCopy", "T:ExpensesTest.AnEditMadeWhileAnotherTravelsWaitsOnDiskAndGoesOnceAfterIt",
      "n/a: no form; it sends the row its screen gives it", "T:ExpensesTest.ARefusalForGoodLeavesItsQueueForTheNotDeliveredList",
      "T:ExpensesTest.OfflineAddsEditsAndDeletesSurviveARestartAndAreDeliveredOnce"}},
    {"EditCategoryScreen",
     {"T:EditorDriversTest.ASaveOfAnUntouchedRecordWritesNothingOrExactlyWhatIsStored", "T:EditorDriversTest.AnEditOfOneFieldIsOneWriteToItsRecordOverAnotherTillsChange",
      "n/a: an update sets the name and share it names; sent again it sets them again",
      "n/a: filled from the listed category it is given; its Save reads the shop's copy before it sends",
      "T:EditCategoryScreenTest.ARefusedUpdateKeepsTheScreenOpenWithTheReason", "T:EditorDriversTest.ASaveTakenIsShownWhenReopenedAndAfterARestart"}},
    {"CategoriesNotifier", {kRecordOnly, "T:EditorDriversTest.AnEditOfOneFieldIsOneWriteToItsRecordOverAnotherTillsChange", "n/a: an update sets the fields it names; sent again it sets them again",
      "n/a: no form; it sends the fields its editor gives it", "T:CategoriesStoreTest.ErrorTextsOfTheChanges", "T:EditorDriversTest.ASaveTakenIsShownWhenReopenedAndAfterARestart"}},
    {"InventoryManagementScreen", {"n/a: deletes only", "n/a", "n/a: a deletion cannot count twice; the back end holds the category once or not at all", "n/a: nothing read", "T:InventoryCategoriesTest.ARefusedDeleteKeepsTheCategoryAndSaysWhy",
      "n/a: a deletion is done only once the back end agreed; nothing of it waits on the till across a restart"}},
    {"LowStockReportScreen",
     {"T:DeliveryPeopleTest.ARawMaterialsChangeTheBackEndLacksOutlivesARestartAndAnUnchangedTillSendsNothing",
      "T:EditorDriversTest.AnEditOfOneFieldIsOneWriteToItsRecordOverAnotherTillsChange",
      "n/a: the rows and fields changed here are laid over a fresh read; sent again they set the same values",
      "T:LowStockReportTest.AnEditMadeWhileTheShopsListIsUnreadWaitsAndGoesOnlyWithItsFieldOverIt",
      "T:WholeListRefusalsTest.ARefusalForGoodWaitsOnItsScreenUntilSentAgainOrLetGoAndOtherAnswersAreTriedAgain",
      "T:DeliveryPeopleTest.ARawMaterialsChangeTheBackEndLacksOutlivesARestartAndAnUnchangedTillSendsNothing"}},
    {"ManageTableScreen", {"T:EditorDriversTest.ASaveOfAnUntouchedRecordWritesNothingOrExactlyWhatIsStored", "T:TableScreensTest.AnEditGoesOverTheLayoutAnotherTillChangedMeanwhile", "n/a: the tables changed here are laid over a fresh read; posted again they set the same values", "T:EditorDriversTest.ARecordWhoseStoreCouldNotReadTheShopsCopyRefusesTheSaveAndWritesNothing", "T:EditorDriversTest.ARefusedSaveSaysTheBackEndsWordsWithTheEditorOpenAsTyped", "T:TableStoreTest.AnUnsentLayoutIsSentAfterARestart"}},
    {"ManageSpaceScreen", {"T:EditorDriversTest.ASaveOfAnUntouchedRecordWritesNothingOrExactlyWhatIsStored", "T:TableScreensTest.AnEditGoesOverTheLayoutAnotherTillChangedMeanwhile", "n/a: the spaces changed here are laid over a fresh read; posted again they set the same values", "T:EditorDriversTest.ARecordWhoseStoreCouldNotReadTheShopsCopyRefusesTheSaveAndWritesNothing", "T:EditorDriversTest.ARefusedSaveSaysTheBackEndsWordsWithTheEditorOpenAsTyped", "T:TableStoreTest.AnUnsentLayoutIsSentAfterARestart"}},
    {"TableManagementNotifier", {kRecordOnly, "T:TableStoreTest.AChangeIsPostedOnlyOverTheLayoutReadJustBefore", "n/a: the records changed here are laid over a fresh read; posted again they set the same values", "T:EditorDriversTest.ARecordWhoseStoreCouldNotReadTheShopsCopyRefusesTheSaveAndWritesNothing", "T:EditorDriversTest.ARefusedSaveSaysTheBackEndsWordsWithTheEditorOpenAsTyped", "T:TableStoreTest.AnUnsentLayoutIsSentAfterARestart"}},
    {"AddOfferForm",
     {"n/a: adds only", "n/a: adds only", "n/a: adds a row to this till's own database; no answer travels to be lost",
      "n/a: reads nothing before it adds", "n/a: offers are kept in this till's database only; no back end refuses one",
      "T:OffersStoreTest.AddAndDeleteReloadInTableOrder"}},
    {"OffersScreen",
     {"n/a: deletes only", "n/a", "n/a: deletes a row of this till's own database; no answer travels to be lost", "n/a: nothing read",
      "n/a: offers are kept in this till's database only; no back end refuses one", "T:OffersStoreTest.AddAndDeleteReloadInTableOrder"}},
    {"ClientDetailsScreen", {"T:ClientBoardTest.AClientEditSendsOnlyItsChangesOverTheBackEndsCopyAtThePress", "T:ClientBoardTest.AClientEditSendsOnlyItsChangesOverTheBackEndsCopyAtThePress", "n/a: an edit sets the contact fields it names over a fresh read; sent again it sets them again", "T:ClientBoardTest.AClientEditSendsOnlyItsChangesOverTheBackEndsCopyAtThePress", "T:ClientBoardTest.ARefusedClientChangeSaysWhatTheBackEndSaid", "T:ClientBoardTest.AClientEditTakenIsListedAndReadBackAfterARestart"}},
    {"ClientsNotifier", {kRecordOnly, "T:ClientBoardTest.AClientEditSendsOnlyItsChangesOverTheBackEndsCopyAtThePress", "n/a: an edit sets the contact fields it names over a fresh read; sent again it sets them again", "T:ClientBoardTest.AClientEditSendsOnlyItsChangesOverTheBackEndsCopyAtThePress", "T:ClientBoardTest.ARefusedClientChangeSaysWhatTheBackEndSaid", "T:ClientBoardTest.AClientEditTakenIsListedAndReadBackAfterARestart"}},
    {"CreatePartyHallDialog",
     {"T:CreatePartyHallDialogTest.AnEditSavedUntouchedSendsNothing",
      "T:CreatePartyHallDialogTest.AnEditSendsOnlyItsChangesOverWhatAnotherTillSavedSinceTheDialogOpened",
      "n/a: an edit sets the values it changed over a fresh read; sent again it sets them again",
      "T:CreatePartyHallDialogTest.AnEditWhoseHallCannotBeReadOrIsGoneIsRefusedAndSendsNothing",
      "T:CreatePartyHallDialogTest.ARefusedSaveKeepsTheDialogOpen",
      "T:CreatePartyHallDialogTest.AHallEditedAddedOrDeletedIsListedSoReopenedAndAfterARestart"}},
    {"PartyHallBookingScreen",
     {"T:PartyHallBookingScreenTest.AnEditedBookingReopensWithItsChoicesAndSendsNoHall",
      "T:PartyHallBookingScreenTest.AnEditSendsOnlyItsChangesOverWhatAnotherTillSavedSinceTheFormOpened",
      "T:PartyHallServiceTest.AnEditOfAFoundBookingSentAgainAfterALostAnswerIsTheSameChange",
      "T:PartyHallBookingScreenTest.AnEditWhoseBookingCannotBeReadOrIsGoneIsRefusedAndSendsNothing",
      "T:PartyHallBookingScreenTest.RefusalsOfTheBackEndAreToldApart",
      "T:PartyHallBookingScreenTest.ABookingMadeChangedOrClearedIsListedSoAndAfterARestart"}},
    {"BookingPopupDialog",
     {"n/a: books only", "n/a: books only",
      "n/a: books only; a lost answer of a booking is the keyed creations' rule, not an update's",
      "T:BookingPopupDialogTest.AnUnreadHallListBooksTheHallItWasOpenedOnAsAReadOneWould",
      "T:BookingPopupDialogTest.AClashIsShownAndTheDialogStaysEditable",
      "T:PartyHallServiceTest.AQueuedBookingIsDeliveredByTheSynchroniserOnce"}},
    {"file:booking_details_dialog",
     {"n/a: deletes only", "n/a: deletes only",
      "T:PartyHallServiceTest.ABookingCancelledWhileItsLostTryMayHaveArrivedStaysCancelled", "n/a: nothing read for a deletion",
      "T:HallListsTest.TheOverviewDeletesABookingOnlyOnYesAndKeepsItWhenTheBackEndRefuses",
      "T:PartyHallServiceTest.OfflineBookingsAreCheckedKeptAcrossAReadAndCancelledLocally"}},
    {"TaskManagerDialog",
     {"n/a: marks and reminders are single presses",
      "T:TaskDialogTest.AChangeGoesOverTheSettingsAnotherTillSavedSinceTheDialogOpened",
      "T:TaskDialogTest.AReminderPressedAgainAfterALostAnswerOrWhileItTravelsIsAddedOnce",
      "T:TaskDialogTest.UnreadSettingsAreNotOfferedAndARefusedSaveSaysWhyWithTheDialogOpen", "T:TaskDialogTest.UnreadSettingsAreNotOfferedAndARefusedSaveSaysWhyWithTheDialogOpen",
      "T:DemoRoutesTest.AnAddedReminderIsCountedAndHallRowsTakeOnlyTheirOwnPath"}},
    {"TaskManagerNotifier", {kRecordOnly, "T:TaskDialogTest.AChangeGoesOverTheSettingsAnotherTillSavedSinceTheDialogOpened", "T:TaskDialogTest.AReminderPressedAgainAfterALostAnswerOrWhileItTravelsIsAddedOnce", "T:TaskDialogTest.UnreadSettingsAreNotOfferedAndARefusedSaveSaysWhyWithTheDialogOpen", "T:TaskDialogTest.UnreadSettingsAreNotOfferedAndARefusedSaveSaysWhyWithTheDialogOpen",
      "n/a: the till keeps no copy of the checklist or its settings; every opening reads the back end's"}},
    {"ChatNotifier", {"n/a: messages are sent, never edited", "n/a", "T:ChatScreenTest.AMessageWhoseAnswerWasLostIsSentAgainOnlyWhenTheDeskLacksIt", "n/a", "T:ChatStoreTest.AFailedSendAddsALocalNoticeAndKeepsTheOwnOne",
      "n/a: the conversation is the back end's; the till keeps no message of its own across a restart"}},
    {"CalculatorDialog", {"n/a: a count of this till's cash, no stored record opened", "n/a", "n/a", "n/a", "n/a", "T:CashCountsSyncTest.ACountQueuedWhileADeliveryWaitsSurvivesIt"}},
    {"CartLineCard", {"n/a: the cart in progress, no stored record", "n/a", "n/a", "n/a", "n/a", "n/a"}},
    {"CounterScreen", {"n/a: the cart in progress", "n/a", "n/a", "n/a", "n/a", "n/a"}},
    {"HomeScreen", {"n/a: the cart in progress", "n/a", "n/a", "n/a", "n/a", "n/a"}},
    {"PickerState", {"n/a: the cart in progress", "n/a", "n/a", "n/a", "n/a", "n/a"}},
    {"AuthService", {"n/a: sign-in, no record edited", "n/a", "n/a", "n/a", "n/a", "n/a"}},
    {"AppDrawer", {"n/a: a browser sign-in approval, no record", "n/a", "n/a", "n/a", "n/a", "n/a"}},
};

// S: (a) saved untouched sends nothing; (b) one field changed goes over another
// till's change made meanwhile; (d) a record whose read failed or is loading
// refuses its edits with a reason.
const Row kSettings[] = {
    {"business", {"T:SettingsScreensOverTheShopsCopyTest.AnUnreadRecordRefusesEditsAndAnEditSendsOnlyItsChangeOverTheShopsCopy", "T:SettingsRecordTest.AnEditGoesOverTheSectionTheBackEndHoldsWhenItIsSentNowOrLater", "T:SettingsScreensOverTheShopsCopyTest.AnUnreadRecordRefusesEditsAndAnEditSendsOnlyItsChangeOverTheShopsCopy"}},
    {"general",
     {"n/a: no Save; each control saves as it changes, and an unchanged value sends nothing", "T:SettingsRecordTest.AnEditGoesOverTheSectionTheBackEndHoldsWhenItIsSentNowOrLater", "T:SettingsScreensOverTheShopsCopyTest.AnUnreadRecordRefusesEditsAndAnEditSendsOnlyItsChangeOverTheShopsCopy"}},
    {"receipt", {"T:SettingsScreensOverTheShopsCopyTest.AnUnreadRecordRefusesEditsAndAnEditSendsOnlyItsChangeOverTheShopsCopy", "T:SettingsRecordTest.AnEditGoesOverTheSectionTheBackEndHoldsWhenItIsSentNowOrLater", "T:SettingsScreensOverTheShopsCopyTest.AnUnreadRecordRefusesEditsAndAnEditSendsOnlyItsChangeOverTheShopsCopy"}},
    {"permissions",
     {"n/a: no Save; each switch is one change", "T:PermissionsTest.SetRoleFeatureAddsOnceRemovesAndAlwaysSaves",
      "T:PermissionsTest.AFailedReadWithNothingStoredLocksEveryGateAndSendsNothing"}},
    {"shop_profile",
     {"n/a: its edits carry only the fields they change", "n/a: its edits carry only the fields they change",
      "n/a: its edits carry only the fields they change, never a whole record"}},
};

// A: that id or not offered; 503/422 leaves list and cache; a refused role changes nothing.
const Row kActions[] = {
    {"bills:Edit",
     {"T:BillsScreenTest.EditOrRestoreOfABillKeptOnlyByDayIsRefusedBeforeThePin", "n/a: loads the cart, nothing sent",
      "T:BillsScreenTest.EditOverACartInProgressAsksFirstAndCanBeUndone"}},
    {"bills:Restore",
     {"T:BillsScreenTest.ARestoreTheBackEndRefusesSaysItsReason", "T:BillsScreenTest.ARestoreTheBackEndRefusesSaysItsReason",
      "T:AppDrawerTest.ListsWhoseRowsChangeRecordsStayClosedToARoleWithoutTheirKey"}},
    {"bills:SettlementReceipt", {"T:SettlementReceiptTest.ItsReceiptChangesNoBillWhetherTappedOrOpenedByItsButton", "n/a: opens a receipt, nothing sent", "n/a: nothing changes"}},
    {"receipt:INSTANT DISCOUNT", {"T:ReceiptScreenTest.ABillTheStoreDoesNotHoldOffersNothingThatWouldFailOnIt", "n/a: changes the receipt on show only; SAVE sends it", "T:AppDrawerTest.ListsWhoseRowsChangeRecordsStayClosedToARoleWithoutTheirKey"}},
    {"receipt:BACK TO POS", {"n/a: navigation", "n/a: navigation", "n/a: navigation"}},
    {"receipt:RETURN", {"T:ReceiptScreenTest.ABillTheStoreDoesNotHoldOffersNothingThatWouldFailOnIt", "T:OrdersStoreTest.ARefusedCancelOrReturnLeavesTheBillAsItWas", "T:ReceiptScreenTest.ReturnAndDeleteActOnlyOnTheStoredOrder"}},
    {"receipt:SAVE", {"T:InstantDiscount.SaveFindsTheBillByIdThenNumber", "T:OrderDeliveryTest.AnEditIsOnDiskBeforeItGoesAndARefusedOneIsNotShown", "T:AppDrawerTest.ListsWhoseRowsChangeRecordsStayClosedToARoleWithoutTheirKey"}},
    {"receipt:EDIT", {"T:ReceiptScreenTest.ABillTheStoreDoesNotHoldOffersNothingThatWouldFailOnIt", "n/a: loads the cart", "T:ReceiptScreenTest.EditPutsEveryLineBackOnlyAfterThePinAndOnlyForAStoredBill"}},
    {"receipt:BALANCE DUE", {"T:ReceiptScreenTest.ABillTheStoreDoesNotHoldOffersNothingThatWouldFailOnIt", "T:ReceiptScreenBillsTest.AReceiptThatCannotBeStoredChangesNothing", "T:AppDrawerTest.ListsWhoseRowsChangeRecordsStayClosedToARoleWithoutTheirKey"}},
    {"receipt:DELETE", {"T:ReceiptScreenTest.ABillTheStoreDoesNotHoldOffersNothingThatWouldFailOnIt", "T:OrdersStoreTest.ARefusedDeleteLeavesTheBillListedAndCached", "T:ReceiptScreenTest.ReturnAndDeleteActOnlyOnTheStoredOrder"}},
    {"list:staff", {"T:StaffManagementScreenTest.AMemberTappedInTheListIsEditedByHisIdNeverAddedAgain", "T:StaffManagementScreenTest.ADeletionEndsRefusedInTheBackEndsWordsOrQueued", "T:AppDrawerTest.ListsWhoseRowsChangeRecordsStayClosedToARoleWithoutTheirKey"}},
    {"list:booking", {"T:HallListsTest.ABookingDateThatIsNoDateLeavesOnlyThatRowOut", "T:HallListsTest.TheOverviewDeletesABookingOnlyOnYesAndKeepsItWhenTheBackEndRefuses", "T:AppDrawerTest.ListsWhoseRowsChangeRecordsStayClosedToARoleWithoutTheirKey"}},
    {"list:customer", {"T:CustomersScreenTest.TheListShowsEachCustomerAndItsRowActionsWork", "T:CustomerStoreTest.TheLocalRowGoesOnlyWhenTheBackEndAgreesToTheDelete", "T:MoreScreenTest.ARoleWithoutTheKeySeesTheRefusalAndNothingOpens"}},
    {"list:table", {"T:TableScreensTest.AnEditGoesOverTheLayoutAnotherTillChangedMeanwhile", "T:EditorDriversTest.ARefusedSaveSaysTheBackEndsWordsWithTheEditorOpenAsTyped", "T:AppDrawerTest.ListsWhoseRowsChangeRecordsStayClosedToARoleWithoutTheirKey"}},
    {"list:space", {"T:TableScreensTest.AnEditGoesOverTheLayoutAnotherTillChangedMeanwhile", "T:EditorDriversTest.ARefusedSaveSaysTheBackEndsWordsWithTheEditorOpenAsTyped", "T:AppDrawerTest.ListsWhoseRowsChangeRecordsStayClosedToARoleWithoutTheirKey"}},
    {"list:category", {"T:InventoryCategoriesTest.ARefusedDeleteKeepsTheCategoryAndSaysWhy", "T:InventoryCategoriesTest.ARefusedDeleteKeepsTheCategoryAndSaysWhy", "T:MoreScreenTest.ARoleWithoutTheKeySeesTheRefusalAndNothingOpens"}},
    {"list:wallet holder", {"T:CustomerFormTest.AnActivationRefusedOrNotYetPossibleKeepsTheFormOpenAndListsNoHolder", "T:WalletScreenTest.FreezeAndUnfreezeShowTheStoresAnswer",
      "n/a: the wallet has no key of its own (its drawer entry and More tile name none)"}},
};

// D: a 2xx write reads back through its list. A path one segment longer is
// not taken: DemoRoutesTest.APathOneSegmentLongerIsNotTaken asks it of every
// call the program makes, so of every row here.
const Row kDemoRoutes[] = {
    {"demo_dio_interceptor addCollection /api/products ", {"T:DemoRoutesTest.EachWriteReadsBackThroughItsList"}},
    {"demo_dio_interceptor addItem /api/products/ ", {"T:DemoRoutesTest.EachWriteReadsBackThroughItsList"}},
    {"demo_dio_interceptor addCollection /api/categories ", {"T:DemoRoutesTest.EachWriteReadsBackThroughItsList"}},
    {"demo_dio_interceptor push_back /api/categories/ ", {"n/a: a reorder answers only; the demo keeps no order of categories"}},
    {"demo_dio_interceptor addItem /api/categories/ ", {"T:DemoRoutesTest.EachWriteReadsBackThroughItsList"}},
    {"demo_dio_interceptor push_back /api/orders GET", {"T:DemoRoutesTest.EachCallGetsTheShapeItsCallerReadsAndNothingReachesTheBackEnd"}},
    {"demo_dio_interceptor push_back /api/orders POST", {"T:DemoRoutesTest.EachWriteReadsBackThroughItsList"}},
    {"demo_dio_interceptor push_back /api/orders/ PATCH,PUT", {"T:DemoRoutesTest.EachWriteReadsBackThroughItsList"}},
    {"demo_dio_interceptor addItem /api/orders/ ", {"T:DemoRoutesTest.EachWriteReadsBackThroughItsList"}},
    {"demo_dio_interceptor push_back /api/upload POST", {"n/a: an upload answers a picture's address; nothing is listed"}},
    {"demo_dio_interceptor addCollection /api/staff ", {"T:DemoRoutesTest.EachWriteReadsBackThroughItsList"}},
    {"demo_dio_interceptor addItem /api/staff/ ", {"T:DemoRoutesTest.EachWriteReadsBackThroughItsList"}},
    {"demo_dio_interceptor push_back /api/reports/today GET", {"T:DemoRoutesTest.EachCallGetsTheShapeItsCallerReadsAndNothingReachesTheBackEnd"}},
    {"demo_dio_interceptor push_back /api/reports/analytics GET", {"T:DemoRoutesTest.EachCallGetsTheShapeItsCallerReadsAndNothingReachesTheBackEnd"}},
    {"demo_dio_interceptor addCollection /api/expenses ", {"T:DemoRoutesTest.EachWriteReadsBackThroughItsList"}},
    {"demo_dio_interceptor push_back /api/credit-payment-transactions GET", {"T:DemoRoutesTest.EachCallGetsTheShapeItsCallerReadsAndNothingReachesTheBackEnd"}},
    {"demo_dio_interceptor addCollection /api/credit-settlements ", {"T:DemoRoutesTest.EachWriteReadsBackThroughItsList"}},
    {"demo_dio_interceptor push_back /api/credit-settlements/ ", {"T:DemoRoutesTest.EachWriteReadsBackThroughItsList"}},
    {"demo_dio_interceptor addCollection /payslips ", {"T:DemoRoutesTest.EachWriteReadsBackThroughItsList"}},
    {"demo_dio_interceptor push_back /api/customers POST", {"T:DemoRoutesTest.EachWriteReadsBackThroughItsList"}},
    {"demo_dio_interceptor addCollection /api/customers ", {"T:DemoRoutesTest.EachWriteReadsBackThroughItsList"}},
    {"demo_dio_interceptor addItem /api/customers/ ", {"T:DemoRoutesTest.EachWriteReadsBackThroughItsList"}},
    {"demo_dio_interceptor push_back /api/task-manager/settings GET", {"T:DemoRoutesTest.EachCallGetsTheShapeItsCallerReadsAndNothingReachesTheBackEnd"}},
    {"demo_dio_interceptor push_back /api/task-manager/settings POST", {"T:DemoRoutesTest.EachWriteReadsBackThroughItsList"}},
    {"demo_dio_interceptor push_back /api/task-manager GET", {"T:DemoRoutesTest.EachCallGetsTheShapeItsCallerReadsAndNothingReachesTheBackEnd"}},
    {"demo_shop_routes push_back /api/wallet GET", {"T:DemoRoutesTest.EachCallGetsTheShapeItsCallerReadsAndNothingReachesTheBackEnd"}},
    {"demo_shop_routes push_back /api/wallet/search GET", {"T:DemoRoutesTest.EachCallGetsTheShapeItsCallerReadsAndNothingReachesTheBackEnd"}},
    {"demo_shop_routes push_back /api/wallet/transactions GET", {"T:DemoRoutesTest.EachCallGetsTheShapeItsCallerReadsAndNothingReachesTheBackEnd"}},
    {"demo_shop_routes push_back /api/wallet/refill POST", {"T:DemoRoutesTest.ARefillMovesTheBalanceAndAPaymentNeverOverdraws"}},
    {"demo_shop_routes push_back /api/wallet/pay POST", {"T:DemoRoutesTest.ARefillMovesTheBalanceAndAPaymentNeverOverdraws"}},
    {"demo_shop_routes push_back /api/wallet/activate POST", {"T:DemoRoutesTest.EachWriteReadsBackThroughItsList"}},
    {"demo_shop_routes push_back /api/wallet/toggle-freeze POST", {"T:DemoRoutesTest.ARefillMovesTheBalanceAndAPaymentNeverOverdraws"}},
    {"demo_shop_routes push_back /api/table_management GET", {"T:DemoRoutesTest.EachCallGetsTheShapeItsCallerReadsAndNothingReachesTheBackEnd"}},
    {"demo_shop_routes push_back /api/table_management POST", {"T:DemoRoutesTest.AWriteChangesWhatTheNextReadAnswers"}},
    {"demo_shop_routes push_back /api/attendance GET", {"T:DemoRoutesTest.EachCallGetsTheShapeItsCallerReadsAndNothingReachesTheBackEnd"}},
    {"demo_shop_routes push_back /api/attendance POST", {"T:DemoRoutesTest.AWriteChangesWhatTheNextReadAnswers"}},
    {"demo_shop_routes push_back /api/cash-counts GET", {"T:DemoRoutesTest.EachCallGetsTheShapeItsCallerReadsAndNothingReachesTheBackEnd"}},
    {"demo_shop_routes push_back /api/cash-counts POST", {"T:DemoRoutesTest.AWriteChangesWhatTheNextReadAnswers"}},
    {"demo_shop_routes push_back /api/support/me GET", {"T:DemoRoutesTest.EachCallGetsTheShapeItsCallerReadsAndNothingReachesTheBackEnd"}},
    {"demo_shop_routes push_back /api/support/me POST", {"T:DemoRoutesTest.AWriteChangesWhatTheNextReadAnswers"}},
    {"demo_shop_routes push_back /api/ GET", {"T:DemoRoutesTest.EachCallGetsTheShapeItsCallerReadsAndNothingReachesTheBackEnd"}},
    {"demo_shop_routes push_back /api/ POST", {"T:DemoRoutesTest.AWriteChangesWhatTheNextReadAnswers"}},
    {"demo_shop_routes push_back /api/print_queue GET", {"T:DemoRoutesTest.EachCallGetsTheShapeItsCallerReadsAndNothingReachesTheBackEnd"}},
    {"demo_shop_routes push_back /api/print_queue PUT", {"T:DemoRoutesTest.AWriteChangesWhatTheNextReadAnswers"}},
    {"demo_shop_routes push_back /api/print_queue ", {"T:DemoRoutesTest.EachWriteReadsBackThroughItsList"}},
    {"demo_shop_routes push_back /api/app_settings GET", {"T:DemoRoutesTest.EachCallGetsTheShapeItsCallerReadsAndNothingReachesTheBackEnd"}},
    {"demo_shop_routes push_back /api/app_settings PUT", {"T:DemoRoutesTest.AWriteChangesWhatTheNextReadAnswers"}},
    {"demo_shop_routes push_back /api/settings.php GET", {"T:DemoRoutesTest.EachCallGetsTheShapeItsCallerReadsAndNothingReachesTheBackEnd"}},
    {"demo_shop_routes push_back /api/settings.php POST", {"T:DemoRoutesTest.AWriteChangesWhatTheNextReadAnswers"}},
    {"demo_shop_routes push_back /api/sync-log POST", {"T:DemoRoutesTest.AWriteChangesWhatTheNextReadAnswers"}},
    {"demo_shop_routes push_back /api/hold-orders GET", {"T:DemoRoutesTest.EachCallGetsTheShapeItsCallerReadsAndNothingReachesTheBackEnd"}},
    {"demo_shop_routes push_back /api/hold-orders POST", {"T:DemoRoutesTest.EachWriteReadsBackThroughItsList"}},
    {"demo_shop_routes push_back /api/hold-orders/ ", {"T:DemoRoutesTest.EachWriteReadsBackThroughItsList"}},
    {"demo_shop_routes push_back /api/clients GET", {"T:DemoRoutesTest.EachCallGetsTheShapeItsCallerReadsAndNothingReachesTheBackEnd"}},
    {"demo_shop_routes push_back /api/clients POST", {"T:DemoRoutesTest.AWriteChangesWhatTheNextReadAnswers"}},
    {"demo_shop_routes push_back /api/clients DELETE,PUT", {"T:DemoRoutesTest.EachWriteReadsBackThroughItsList"}},
    {"demo_shop_routes push_back /api/clients/products POST", {"T:DemoRoutesTest.EachWriteReadsBackThroughItsList"}},
    {"demo_shop_routes push_back /api/clients/products DELETE,PUT", {"T:DemoRoutesTest.EachWriteReadsBackThroughItsList"}},
    {"demo_shop_routes push_back /api/shops/me GET", {"T:DemoRoutesTest.EachCallGetsTheShapeItsCallerReadsAndNothingReachesTheBackEnd"}},
    {"demo_shop_routes push_back /api/shops/me PUT", {"T:DemoRoutesTest.AWriteChangesWhatTheNextReadAnswers"}},
    {"demo_shop_routes push_back /api/task-manager/status POST", {"T:DemoRoutesTest.EachWriteReadsBackThroughItsList"}},
    {"demo_shop_routes push_back /api/task-manager/reminders POST", {"T:DemoRoutesTest.AnAddedReminderIsCountedAndHallRowsTakeOnlyTheirOwnPath"}},
    {"demo_shop_routes push_back /api/upload-voicenote POST", {"n/a: refused in the demo with its reason; nothing is stored"}},
    {"demo_shop_routes push_back /api/web-auth/session/approve POST", {"n/a: refused in the demo with its reason; nothing is stored"}},
    {"demo_shop_routes push_back - POST", {"n/a: sign-in and password routes, refused in the demo with their reason"}},
    {"demo_shop_routes push_back /api/app-updates/latest GET", {"T:DemoRoutesTest.EachCallGetsTheShapeItsCallerReadsAndNothingReachesTheBackEnd"}},
    {"demo_http_client push_back - GET", {"T:DemoRoutesTest.EachCallGetsTheShapeItsCallerReadsAndNothingReachesTheBackEnd"}},
    {"demo_http_client push_back all-bookings GET", {"T:DemoRoutesTest.EachCallGetsTheShapeItsCallerReadsAndNothingReachesTheBackEnd"}},
    {"demo_http_client push_back booking-counts GET", {"T:DemoRoutesTest.EachCallGetsTheShapeItsCallerReadsAndNothingReachesTheBackEnd"}},
    {"demo_http_client push_back availability GET", {"T:DemoRoutesTest.EachCallGetsTheShapeItsCallerReadsAndNothingReachesTheBackEnd"}},
    {"demo_http_client push_back book POST", {"T:DemoRoutesTest.AnAddedReminderIsCountedAndHallRowsTakeOnlyTheirOwnPath"}},
    {"demo_http_client push_back bookings PUT", {"T:DemoRoutesTest.AnAddedReminderIsCountedAndHallRowsTakeOnlyTheirOwnPath"}},
    {"demo_http_client push_back bookings DELETE", {"T:DemoRoutesTest.AnAddedReminderIsCountedAndHallRowsTakeOnlyTheirOwnPath"}},
    {"demo_http_client push_back PUT PUT", {"T:DemoRoutesTest.AnAddedReminderIsCountedAndHallRowsTakeOnlyTheirOwnPath"}},
    {"demo_http_client push_back DELETE DELETE", {"T:DemoRoutesTest.AnAddedReminderIsCountedAndHallRowsTakeOnlyTheirOwnPath"}},
    {"demo_http_client push_back Content-Type POST", {"T:DemoRoutesTest.AnAddedReminderIsCountedAndHallRowsTakeOnlyTheirOwnPath"}},
};

// Each list whose rows carry actions, as written in the table above.
const QStringList kListsWithRowActions = {QStringLiteral("list:staff"),    QStringLiteral("list:booking"),
                                          QStringLiteral("list:customer"), QStringLiteral("list:table"),
                                          QStringLiteral("list:space"),    QStringLiteral("list:category"),
                                          QStringLiteral("list:wallet holder")};

// The part before the first colon: "T", "open" or "n/a". A cell without a colon comes back whole,
// which is why a bare "n/a" is accepted too. Colons later in a reason do not matter.
QString kindOf(const QString& cell) { return cell.section(QLatin1Char(':'), 0, 0); }

// Every "Suite.Name" that a test source defines.
QSet<QString> testsInTree() {
  // Takes TEST, TEST_F and TEST_P, with blanks or line breaks around the two names, and
  // TEST(EditorConformance, EverySettingsKindHasARow) becomes
  // "EditorConformance.EverySettingsKindHasARow". A parameterised test is known by the plain names
  // in its source, without the prefix and number that gtest adds when it runs. Since this reads
  // text, it shows that a test is written, not that it is built or passes.
  static const QRegularExpression re(QStringLiteral(R"(\bTEST(?:_F|_P)?\(\s*(\w+)\s*,\s*(\w+)\s*\))"));
  QSet<QString> out;
  for (const QString& path : filesUnder(QStringLiteral("tests")))
    for (auto m = re.globalMatch(textOf(path)); m.hasNext();) {
      const auto t = m.next();
      // Joined with a dot, as the cells write it after "T:", so the lookup in the last test is a
      // plain comparison of strings. Renaming a scenario test means renaming it in every cell that
      // cites it.
      out.insert(t.captured(1) + QLatin1Char('.') + t.captured(2));
    }
  return out;
}

// Takes the table by reference to an array, so the compiler supplies its length N. The four tables
// differ in length, and a row added to one needs no count changed anywhere. A pointer parameter
// would lose the length.
template <size_t N>
QStringList instancesOf(const Row (&rows)[N]) {
  QStringList out;
  for (const Row& r : rows) out << QString::fromUtf8(r.instance);
  return out;
}

// What the sources hold and the table lacks, and rows the sources no longer hold.
void expectSameInstances(const QString& what, QStringList found, QStringList rows) {
  // Two route rows may come out with the same name, when file, kind, first string and methods all
  // agree; one row of the table then answers for both. Only the found names are thinned out like
  // this.
  found.removeDuplicates();
  // The editors arrive from a QSet, whose order is not fixed. Sorting both lists makes a failure
  // name its instances in the same order in each run.
  found.sort();
  rows.sort();
  // The comparison goes both ways. With A and B found and rows for B and C, A is missing and C is
  // stale. A class that is renamed shows up in both lists at once, under its new name in the first
  // and its old one in the second.
  QStringList missing, stale;
  for (const QString& f : found)
    if (!rows.contains(f)) missing << f;
  for (const QString& r : rows)
    if (!found.contains(r)) stale << r;
  // Both checks are EXPECT and not ASSERT, so one run tells all that is missing as well as all
  // that is stale.
  EXPECT_TRUE(missing.isEmpty()) << what.toStdString() << " without a row: " << missing.join(", ").toStdString();
  EXPECT_TRUE(stale.isEmpty()) << what.toStdString() << " rows the sources no longer hold: " << stale.join(", ").toStdString();
  // Printed on success too, so the log shows how many different instances were compared. A number
  // that falls without reason hints that a finder's pattern no longer fits the way the sources are
  // written.
  std::cout << what.toStdString() << ": " << found.size() << " instances\n";
}

// A class or file that gains its first write call under src/features fails here until it has a row
// in kEditors, and one that loses its last write call fails until its row is taken out.
TEST(EditorConformance, EveryEditorInTheSourcesHasARow) {
  const QSet<QString> found = editorsInSources();
  // Without the sources nothing is found, and the comparison would list every row of the table as
  // stale. The assertion stops before that with the likely cause. The bound lies well below the
  // number of rows, so it need not follow each editor added or removed.
  ASSERT_GT(found.size(), 20) << "the sources were not found next to this test";
  expectSameInstances(QStringLiteral("E (editors)"), QStringList(found.begin(), found.end()), instancesOf(kEditors));
}

// Has no lower bound like its neighbours, because the kinds come from code linked into the test
// and not from source files that might not be found.
TEST(EditorConformance, EverySettingsKindHasARow) {
  expectSameInstances(QStringLiteral("S (settings kinds)"), settingsKinds(), instancesOf(kSettings));
}

TEST(EditorConformance, EveryBillAndReceiptActionAndListHasARow) {
  // The bill and receipt actions are read from the sources, but the lists come from
  // kListsWithRowActions, which is kept by hand. For them the comparison only holds that constant
  // and the table together: a new list with row actions must be entered in both, and nothing here
  // notices when it is entered in neither.
  QStringList found = billActions() + receiptButtons() + kListsWithRowActions;
  // Checked for each finder by itself, so a pattern that no longer fits is reported at its source
  // and not as a set of stale rows. The bounds here and on the next line equal the number of
  // bills: and receipt: rows in the table, so taking an action out of the program means lowering
  // its bound as well as removing its row.
  ASSERT_GE(billActions().size(), 3);
  ASSERT_GE(receiptButtons().size(), 7);
  expectSameInstances(QStringLiteral("A (actions)"), found, instancesOf(kActions));
}

// The names carry the path and the methods, so a route that only changes its path or answers one
// method more counts as a new row, and its old name as a stale one. Its cell then has to be looked
// at again.
TEST(EditorConformance, EveryDemoRouteRowHasARow) {
  const QStringList found = demoRouteRows();
  // Stops a run without the sources, or with most rows no longer recognised, before the long list
  // of stale rows. The bound covers the three files together; when a single one is not found, its
  // rows are reported as stale by the comparison.
  ASSERT_GT(found.size(), 40) << "the demo tables were not found next to this test";
  expectSameInstances(QStringLiteral("D (demo route rows)"), found, instancesOf(kDemoRoutes));
}

// The tests above compare the names of the rows; this one reads what their cells say. Together
// they keep a row from being added with cells left out or with a test that is not in the tree.
TEST(EditorConformance, EveryCellNamesAScenarioThatExistsOrSaysWhyNot) {
  // Collected once for all tables, since it reads every .cpp file under tests, this one included.
  const QSet<QString> tests = testsInTree();
  int open = 0;
  // The number of columns is passed in because the tables share one row type; open is captured by
  // reference so that it adds up over all four.
  const auto check = [&](const Row& r, size_t columns) {
    // Does not stop the check: the cells that are there are still looked at, so a row with a cell
    // too few and a wrong test name reports both in one run.
    EXPECT_EQ(r.cells.size(), columns) << r.instance;
    for (const char* c : r.cells) {
      const QString cell = QString::fromUtf8(c);
      const QString kind = kindOf(cell);
      if (kind == QLatin1String("T")) {
        // mid(2) drops "T:" and the rest must be the test's name to the letter.
        // "T:PrinterProviderTest.StartUpReconnectsASavedNetworkPrinter" looks up
        // "PrinterProviderTest.StartUpReconnectsASavedNetworkPrinter"; a blank after the colon
        // would become part of the name and not be found.
        EXPECT_TRUE(tests.contains(cell.mid(2))) << r.instance << ": no test " << cell.mid(2).toStdString();
      } else if (kind == QLatin1String("open")) {
        // An open cell is counted and never fails the test, so a row can be entered before its
        // scenario is written.
        ++open;
      } else {
        // Whatever is neither T nor open must begin with "n/a". This also catches slips in the
        // kind itself, such as a small "t:" or a test name without its "T:", which would otherwise
        // pass unread.
        EXPECT_TRUE(cell.startsWith(QLatin1String("n/a"))) << r.instance << ": " << c;
      }
    }
  };
  // The numbers are the questions listed above each table: (a) to (f) for the editors, three each
  // for the settings and the actions, one for the demo routes. A question added to a table means a
  // cell more in each of its rows and a higher number here.
  for (const Row& r : kEditors) check(r, 6);
  for (const Row& r : kSettings) check(r, 3);
  for (const Row& r : kActions) check(r, 3);
  for (const Row& r : kDemoRoutes) check(r, 1);
  // The only place where open cells show, since they fail nothing; the count has to be read in the
  // output of the run.
  std::cout << "cells still open: " << open << "\n";
}

}  // namespace
}  // namespace tallimor
