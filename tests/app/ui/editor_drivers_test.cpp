// The checks every editor must pass, written once and run over each editor
// through a small adapter that knows how the shop opens one of its stored
// records there and where its Save is. A Save pressed on a record left as it
// opened writes nothing, or the record exactly as the back end holds it; a
// record whose store could not read the shop's copy refuses the Save with a
// reason and writes nothing.
#include "core/widgets/form_field.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "features/customers/providers/customer_provider.h"
#include "features/customers/screens/customer_form_screen.h"
#include "features/expenses/providers/expenses_provider.h"
#include "features/expenses/screens/expense_bills_screen.h"
#include "features/expenses/screens/expense_day_model.h"
#include "features/products/providers/categories_provider.h"
#include "features/products/screens/edit_category_screen.h"
#include "features/reports/screens/low_stock_report_screen.h"
#include "features/table_management/providers/table_provider.h"
#include "features/settings/screens/shop_profile_screen.h"
#include "features/table_management/screens/table_management_screen.h"
#include "core/database/database_helper.h"
#include "core/platform/clock.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <functional>

namespace tallimor {
namespace {

using test::FakeBackend;
using test::RecordedRequest;
using test::ScriptedResponse;

// One editor as the shared checks see it.
struct Editor {
  const char* name;
  // The back end holds the record, and what the editor reads beside it.
  std::function<void(FakeBackend&)> stores;
  // The editor's store cannot read the shop's copy; empty where the editor
  // reads nothing of its own (its row in the table says why).
  std::function<void(FakeBackend&)> unreadable;
  // Opens the editor on the record its store holds (or shows), as the shop
  // does; null when there is none.
  std::function<QWidget*(ProviderContainer&, Navigator&)> open;
  // Presses Save (for a list whose rows save themselves, the record's row).
  std::function<void(QWidget*)> pressSave;
  // The record as the back end holds it, in the fields a write of it carries.
  QJsonObject stored;
  // A write to the record itself, and the record that write carries.
  std::function<bool(const RecordedRequest&)> ownWrite;
  std::function<QJsonObject(const RecordedRequest&)> sentRecord;

  // The rows below are filled where the editor has a one-field change to drive.
  // The back end holds `record` from here on, read as the shop's copy.
  std::function<void(FakeBackend&, const QJsonObject&)> holds;
  // The back end answers the record's own write with `answer`.
  std::function<void(FakeBackend&, const ScriptedResponse&)> answersOwnWrite;
  // Changes one field as a person would and saves it (where the field saves
  // itself, the change is the save).
  std::function<void(QWidget*)> editAndSave;
  // The record as another till left it while the editor was open, and that
  // record with this editor's one change laid over it.
  QJsonObject otherTill;
  QJsonObject edited;
  // The edited field as the editor shows it, before and after the change.
  std::function<QString(QWidget*)> shownField;
  QString shownBefore;
  QString shownAfter;
  // Shown after the back end refused the change: a form keeps what was typed;
  // a list whose cells save as typed shows the row as the back end holds it.
  bool refusalKeepsTyped = true;
};

// `sent` carries every field of `expected` (records in a list by position).
::testing::AssertionResult carries(const QJsonValue& sent, const QJsonValue& expected, const QString& at = {}) {
  if (expected.isObject()) {
    const QJsonObject e = expected.toObject();
    for (auto it = e.begin(); it != e.end(); ++it)
      if (auto r = carries(sent.toObject().value(it.key()), it.value(), at + "." + it.key()); !r) return r;
    return ::testing::AssertionSuccess();
  }
  if (expected.isArray()) {
    const QJsonArray e = expected.toArray();
    if (sent.toArray().size() != e.size())
      return ::testing::AssertionFailure() << at.toStdString() << ": " << sent.toArray().size() << " records, not " << e.size();
    for (qsizetype i = 0; i < e.size(); ++i)
      if (auto r = carries(sent.toArray().at(i), e.at(i), at + "[" + QString::number(i) + "]"); !r) return r;
    return ::testing::AssertionSuccess();
  }
  if (sent == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << at.toStdString() << " is "
                                       << QJsonDocument(QJsonArray{sent}).toJson(QJsonDocument::Compact).toStdString()
                                       << ", not " << QJsonDocument(QJsonArray{expected}).toJson(QJsonDocument::Compact).toStdString();
}

void clickSave(QWidget* editor, const char* objectName) {
  auto* save = editor->findChild<QAbstractButton*>(QLatin1String(objectName));
  ASSERT_NE(save, nullptr) << objectName;
  QTest::mouseClick(save, Qt::LeftButton);
}

// --- the tables and spaces: the layout goes up whole ---------------------------

QJsonObject layout() {
  return {{"spaces", QJsonArray{QJsonObject{{"id", "s1"}, {"title", "Ground Floor"}, {"uniqueId", "GRD"}, {"restrictItems", false}},
                                QJsonObject{{"id", "s2"}, {"title", "Terrace"}, {"uniqueId", "TER"}, {"restrictItems", true}}}},
          {"tables", QJsonArray{QJsonObject{{"id", "t1"}, {"tableNo", "T-01"}, {"size", "4"}, {"shape", "Circle"},
                                            {"spaceId", "s2"}, {"label", "Window"}},
                                QJsonObject{{"id", "t2"}, {"tableNo", "T-02"}, {"size", "6"}, {"shape", "Square"},
                                            {"spaceId", "s1"}, {"label", ""}}}}};
}

// The layout with one field of its `list` ("spaces" or "tables") record `at` set.
QJsonObject layoutWith(QJsonObject l, const char* list, int at, const char* field, const QString& value) {
  QJsonArray records = l.value(QLatin1String(list)).toArray();
  QJsonObject r = records.at(at).toObject();
  r.insert(QLatin1String(field), value);
  records.replace(at, r);
  l.insert(QLatin1String(list), records);
  return l;
}

void typeAtEnd(QLineEdit* field, const QString& text) {
  field->setFocus();
  field->end(false);
  QTest::keyClicks(field, text);
}

// A text of one table or space record of the layout.
struct LayoutField {
  const char* list;  // "tables" or "spaces"
  int at;
  const char* key;
  QString stored;
};

// The editor's `field` typed at its end and saved; `otherTill` is the layout
// another till left meanwhile.
template <typename Screen>
void typesIntoLayout(Editor& e, FormField* (Screen::*field)() const, const LayoutField& f, const QString& typed,
                     const QJsonObject& otherTill) {
  e.editAndSave = [field, typed](QWidget* w) {
    auto* s = qobject_cast<Screen*>(w);
    typeAtEnd((s->*field)()->lineEdit(), typed);
    QTest::mouseClick(s->saveButton(), Qt::LeftButton);
  };
  e.otherTill = otherTill;
  e.edited = layoutWith(otherTill, f.list, f.at, f.key, f.stored + typed);
  e.shownField = [field](QWidget* w) { return (qobject_cast<Screen*>(w)->*field)()->text(); };
  e.shownBefore = f.stored;
  e.shownAfter = f.stored + typed;
}

TableManagementNotifier& loadedLayout(ProviderContainer& ref) {
  auto& store = ref.read(tableManagementProvider);
  EXPECT_TRUE(test::waitUntil([&] { return store.loadFinished(); }));
  return store;
}

Editor layoutEditor(const char* name, bool table) {
  Editor e;
  e.name = name;
  e.stores = [](FakeBackend& b) {
    b.on("GET", "/api/table_management", ScriptedResponse::json(layout()));
    b.on("POST", "/api/table_management", ScriptedResponse::json(QJsonObject{}));
  };
  e.unreadable = [](FakeBackend& b) {
    b.on("GET", "/api/table_management", ScriptedResponse::json(500, QJsonObject{{"error", "down"}}));
    b.on("POST", "/api/table_management", ScriptedResponse::json(QJsonObject{}));
  };
  if (table) {
    e.open = [](ProviderContainer& ref, Navigator& nav) -> QWidget* {
      const auto tables = loadedLayout(ref).state().tables;
      if (tables.isEmpty()) return nullptr;
      nav.push([&ref, t = tables.first()](Navigator& n) { return new ManageTableScreen(ref, n, t); });
      return nav.top();
    };
    e.pressSave = [](QWidget* w) { clickSave(w, "SaveTable"); };
    typesIntoLayout(e, &ManageTableScreen::labelField, {"tables", 0, "label", "Window"}, " seat",
                    layoutWith(layout(), "tables", 1, "size", "8"));
  } else {
    e.open = [](ProviderContainer& ref, Navigator& nav) -> QWidget* {
      const auto spaces = loadedLayout(ref).state().spaces;
      if (spaces.isEmpty()) return nullptr;
      nav.push([&ref, s = spaces.last()](Navigator& n) { return new ManageSpaceScreen(ref, n, s); });
      return nav.top();
    };
    e.pressSave = [](QWidget* w) { clickSave(w, "SaveSpace"); };
    typesIntoLayout(e, &ManageSpaceScreen::titleField, {"spaces", 1, "title", "Terrace"}, " Bar",
                    layoutWith(layout(), "spaces", 0, "title", "Ground Floor East"));
  }
  e.holds = [](FakeBackend& b, const QJsonObject& record) {
    b.on("GET", "/api/table_management", ScriptedResponse::json(record));
  };
  e.answersOwnWrite = [](FakeBackend& b, const ScriptedResponse& answer) { b.on("POST", "/api/table_management", answer); };
  // The whole layout is one record on the back end.
  e.stored = layout();
  e.ownWrite = [](const RecordedRequest& r) { return r.method == "POST" && r.path == "/api/table_management"; };
  e.sentRecord = [](const RecordedRequest& r) { return r.json().toObject(); };
  return e;
}

// --- a category ---------------------------------------------------------------

Editor categoryEditor() {
  Editor e;
  e.name = "EditCategoryScreen";
  e.stored = {{"id", 12}, {"name", "Cakes"}, {"advance_payment", 12.5}, {"image_url", "https://img.test/cakes.png"}};
  e.stores = [stored = e.stored](FakeBackend& b) {
    b.on("GET", "/api/categories", ScriptedResponse::json(QJsonArray{stored}));
    b.on("PUT", "/api/categories/12", ScriptedResponse::json(stored));
  };
  e.open = [](ProviderContainer& ref, Navigator& nav) -> QWidget* {
    auto& store = ref.read(categoriesProvider);
    EXPECT_TRUE(test::waitUntil([&] { return store.state().hasData() && !store.state().value().isEmpty(); }));
    if (!store.state().hasData() || store.state().value().isEmpty()) return nullptr;
    nav.push([&ref, c = store.state().value().first()](Navigator& n) { return new EditCategoryScreen(ref, n, c); });
    return nav.top();
  };
  e.pressSave = [](QWidget* w) { clickSave(w, "EditCategorySave"); };
  e.holds = [](FakeBackend& b, const QJsonObject& record) {
    b.on("GET", "/api/categories", ScriptedResponse::json(QJsonArray{record}));
  };
  e.answersOwnWrite = [](FakeBackend& b, const ScriptedResponse& answer) { b.on("PUT", "/api/categories/12", answer); };
  e.editAndSave = [](QWidget* w) {
    typeAtEnd(w->findChild<QLineEdit*>("EditCategoryName"), " & Pastries");
    clickSave(w, "EditCategorySave");
  };
  e.otherTill = e.stored;
  e.otherTill.insert("advance_payment", 20);
  e.edited = e.otherTill;
  e.edited.insert("name", "Cakes & Pastries");
  e.shownField = [](QWidget* w) { return w->findChild<QLineEdit*>("EditCategoryName")->text(); };
  e.shownBefore = "Cakes";
  e.shownAfter = "Cakes & Pastries";
  e.ownWrite = [](const RecordedRequest& r) { return r.method == "PUT" && r.path == "/api/categories/12"; };
  e.sentRecord = [](const RecordedRequest& r) {
    QJsonObject o = r.json().toObject();
    o.insert("id", r.path.section('/', -1).toLongLong());  // its address names it
    return o;
  };
  return e;
}

// --- a customer's profile, tapped in the customers list ----------------------

Editor customerEditor() {
  Editor e;
  e.name = "CustomerFormScreen";
  // A wallet holder: her ID is the wallet's.
  e.stored = {{"id", 5},
              {"phone", "9876500005"},
              {"name", "Meena"},
              {"email", "meena@example.test"},
              {"gender", "FEMALE"},
              {"dob", "1990-04-02"},
              {"id_no", "R-44"},
              {"rfid_qr_code", "CARD-44"},
              {"location_url", ""},
              {"gstin", ""},
              {"address", "2 Hill Road"},
              {"notes", "No nuts [vip:true]"}};
  e.stores = [stored = e.stored](FakeBackend& b) {
    b.on("GET", "/api/customers", ScriptedResponse::json(QJsonArray{stored}));
    b.on("POST", "/api/customers", ScriptedResponse::json(stored));
    b.on("GET", "/api/wallet",
         ScriptedResponse::json(QJsonObject{
             {"success", true},
             {"data", QJsonArray{QJsonObject{{"id", 31}, {"customer_id", 5}, {"id_no", "R-44"}, {"customer_name", "Meena"},
                                             {"customer_phone", "9876500005"}, {"available_balance", 200}}}}}));
    // The back end keeps one wallet per ID.
    b.on("POST", "/api/wallet/activate", ScriptedResponse::json(422, QJsonObject{{"error", "ID already used"}}));
  };
  e.open = [](ProviderContainer& ref, Navigator& nav) -> QWidget* {
    auto& store = ref.read(customerProvider);
    store.fetchCustomers();
    EXPECT_TRUE(test::waitUntil([&] { return !store.currentCustomers().isEmpty(); }));
    if (store.currentCustomers().isEmpty()) return nullptr;
    nav.push([&ref, c = store.currentCustomers().first()](Navigator& n) {
      return new CustomerProfileScreen(ref, n, c, false);
    });
    return nav.top();
  };
  e.pressSave = [](QWidget* w) { clickSave(w, "SaveButton"); };
  e.ownWrite = [](const RecordedRequest& r) {
    return r.method == "POST" && r.path == "/api/customers" && r.json().toObject().value("id").toInteger() == 5;
  };
  e.sentRecord = [](const RecordedRequest& r) { return r.json().toObject(); };
  return e;
}

// --- an expense of the day, saved with its row's tick ---------------------------

Editor expenseEditor() {
  Editor e;
  e.name = "ExpenseBillsScreen";
  e.stored = {{"id", "x1"}, {"name", "Milk"}, {"product", "Stock"}, {"rate", 120.5}, {"payment_mode", "UPI"}};
  e.stores = [stored = e.stored](FakeBackend& b) {
    QJsonObject listed = stored;
    listed.insert("created_at", QDateTime::currentDateTime().toString(Qt::ISODate));
    b.on("GET", "/api/expenses", ScriptedResponse::json(QJsonArray{listed}));
    b.on("PUT", "/api/expenses/x1", ScriptedResponse::json(stored));
  };
  e.open = [](ProviderContainer& ref, Navigator& nav) -> QWidget* {
    nav.push([&ref](Navigator& n) { return new ExpenseBillsScreen(ref, n, std::nullopt); });
    auto* s = qobject_cast<ExpenseBillsScreen*>(nav.top());
    EXPECT_TRUE(test::waitUntil([&] { return !s->shownRows().isEmpty(); }));
    return s->shownRows().isEmpty() ? nullptr : s;
  };
  e.pressSave = [](QWidget* w) {
    auto* s = qobject_cast<ExpenseBillsScreen*>(w);
    const QModelIndex at = s->table()->model()->index(0, ExpenseDayModel::Saved);
    QTest::mouseClick(s->table()->viewport(), Qt::LeftButton, {}, s->table()->visualRect(at).center());
  };
  e.holds = [](FakeBackend& b, const QJsonObject& record) {
    QJsonObject listed = record;
    listed.insert("created_at", QDateTime::currentDateTime().toString(Qt::ISODate));
    b.on("GET", "/api/expenses", ScriptedResponse::json(QJsonArray{listed}));
  };
  e.answersOwnWrite = [](FakeBackend& b, const ScriptedResponse& answer) { b.on("PUT", "/api/expenses/x1", answer); };
  // A cell saves as it is typed in.
  e.editAndSave = [](QWidget* w) {
    auto* s = qobject_cast<ExpenseBillsScreen*>(w);
    const QModelIndex at = s->table()->model()->index(0, ExpenseDayModel::Product);
    QTest::mouseClick(s->table()->viewport(), Qt::LeftButton, {}, s->table()->visualRect(at).center());
    auto* product = s->findChild<QLineEdit*>("product_x1");
    ASSERT_NE(product, nullptr);
    typeAtEnd(product, "s");
  };
  // Another till set the rate meanwhile; the product typed here goes over it.
  e.otherTill = e.stored;
  e.otherTill.insert("rate", 150);
  e.edited = e.otherTill;
  e.edited.insert("product", "Stocks");
  e.shownField = [](QWidget* w) {
    auto* s = qobject_cast<ExpenseBillsScreen*>(w);
    return s->shownRows().isEmpty() ? QString() : s->shownRows().first().product;
  };
  e.shownBefore = "Stock";
  e.shownAfter = "Stocks";
  e.refusalKeepsTyped = false;
  e.ownWrite = [](const RecordedRequest& r) { return r.method == "PUT" && r.path == "/api/expenses/x1"; };
  e.sentRecord = [](const RecordedRequest& r) {
    QJsonObject o = r.json().toObject();
    o.insert("payment_mode", o.take("paymentMode"));
    o.insert("id", "x1");
    return o;
  };
  return e;
}

// --- the raw materials to buy: a table whose cells save as typed, posted whole ---

QJsonObject rawMaterials(const QString& butterName, double butterQuantity, const QString& creamStatus) {
  return {{"rows", QJsonArray{QJsonObject{{"id", 1}, {"name", butterName}, {"supplier", "Dairy Co"},
                                          {"quantity_required", butterQuantity}, {"unit", "kg"}, {"status", "Need"}},
                              QJsonObject{{"id", 2}, {"name", "Cream"}, {"supplier", "Dairy Co"},
                                          {"quantity_required", 3}, {"unit", "litre"}, {"status", creamStatus}}}}};
}

Editor rawMaterialsEditor() {
  Editor e;
  e.name = "LowStockReportScreen";
  e.stored = rawMaterials("Butter", 2, "Need");
  e.holds = [](FakeBackend& b, const QJsonObject& record) {
    b.on("GET", "/api/raw_materials", ScriptedResponse::json(record.value("rows")));
  };
  e.stores = [holds = e.holds, stored = e.stored](FakeBackend& b) {
    holds(b, stored);
    b.on("POST", "/api/raw_materials", ScriptedResponse::json(QJsonObject{}));
  };
  // The list this till stored at an earlier opening is on show; the shop's cannot be read.
  e.unreadable = [](FakeBackend& b) {
    RawMaterial butter;
    butter.name = "Butter";
    test::runTask(DatabaseHelper::instance().insertRawMaterial(butter.toMap()));
    b.on("GET", "/api/raw_materials", ScriptedResponse::json(500, QJsonObject{{"error", "down"}}));
    b.on("POST", "/api/raw_materials", ScriptedResponse::json(QJsonObject{}));
  };
  e.open = [](ProviderContainer& ref, Navigator& nav) -> QWidget* {
    nav.push([&ref](Navigator& n) { return new LowStockReportScreen(ref, n); });
    auto* s = qobject_cast<LowStockReportScreen*>(nav.top());
    s->selectTab(2);
    EXPECT_TRUE(test::waitUntil([&] { return !s->shownNames().isEmpty(); }));
    return s->shownNames().isEmpty() ? nullptr : s;
  };
  // The row's tick: "saved and synced" once the back end took it.
  e.pressSave = [](QWidget* w) {
    auto* tick = w->findChildren<QAbstractButton*>(QRegularExpression("^saved_")).value(0);
    ASSERT_NE(tick, nullptr);
    QTest::mouseClick(tick, Qt::LeftButton);
  };
  e.editAndSave = [](QWidget* w) {
    auto* name = w->findChild<QLineEdit*>("name_1");
    ASSERT_NE(name, nullptr);
    typeAtEnd(name, "s");
  };
  // Another till raised Butter's quantity and made Cream urgent meanwhile.
  e.otherTill = rawMaterials("Butter", 5, "Emergency");
  e.edited = rawMaterials("Butters", 5, "Emergency");
  e.shownField = [](QWidget* w) {
    auto* name = w->findChild<QLineEdit*>("name_1");
    return name ? name->text() : QString();
  };
  e.shownBefore = "Butter";
  e.shownAfter = "Butters";
  e.ownWrite = [](const RecordedRequest& r) { return r.method == "POST" && r.path == "/api/raw_materials"; };
  e.sentRecord = [](const RecordedRequest& r) { return QJsonObject{{"rows", r.json().toArray()}}; };
  return e;
}

// --- the shop's contact texts ---------------------------------------------------

Editor shopProfileEditor() {
  Editor e;
  e.name = "ShopProfileEditor";
  e.stored = {{"name", "Rosewood Bakes"}, {"phone", "9876500001"}, {"email", "hello@rose.example"},
              {"address", "12 Market Road"}};
  e.stores = [stored = e.stored](FakeBackend& b) {
    b.on("GET", "/api/shops/me", ScriptedResponse::json(stored));
    b.on("PUT", "/api/shops/me", ScriptedResponse::json(QJsonObject{{"ok", true}}));
  };
  e.open = [](ProviderContainer& ref, Navigator& nav) -> QWidget* {
    nav.push([&ref](Navigator& n) { return new ShopProfileScreen(ref, n); });
    auto* s = qobject_cast<ShopProfileScreen*>(nav.top());
    EXPECT_TRUE(test::waitUntil([&] { return s->loaded(); }));
    return s;
  };
  e.pressSave = [](QWidget* w) { clickSave(w, "SaveProfile"); };
  e.ownWrite = [](const RecordedRequest& r) { return r.method == "PUT" && r.path == "/api/shops/me"; };
  e.sentRecord = [](const RecordedRequest& r) { return r.json().toObject(); };
  return e;
}

// --- adapters of the second half ---

QList<Editor> editors() {
  return {layoutEditor("ManageTableScreen", true), layoutEditor("ManageSpaceScreen", false), categoryEditor(),
          customerEditor(), expenseEditor(), shopProfileEditor(), rawMaterialsEditor()};
}

class EditorDriversTest : public test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    Clock::setInstance(nullptr);
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
  }
  // Each editor on a till of its own: its store reads the back end afresh;
  // `keepsNothing`: nothing an earlier row stored stands in for the back end.
  void freshTill(bool keepsNothing = false) {
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
    ref.reset();
    if (keepsNothing) ASSERT_TRUE(prefs().clear());
    ref = std::make_unique<ProviderContainer>();
    backend.clearRequests();
  }
  // A till of its own, the back end holding the record, the editor opened on it.
  QWidget* openOnAFreshTill(const Editor& e) {
    freshTill(true);
    e.stores(backend);
    QWidget* editor = e.open(*ref, *nav);
    QApplication::processEvents();
    return editor;
  }
  QList<RecordedRequest> writes() const {
    QList<RecordedRequest> out;
    for (const RecordedRequest& r : backend.requests())
      if (r.method != "GET" && r.path != "/api/sync-log") out << r;
    return out;
  }
  // The Save's work is over: the editor closed, or said something, or nothing
  // more happens for a while.
  void settle(QWidget* editor) {
    QPointer<QWidget> w(editor);
    test::waitUntil([&] { return !w || nav->top() != w || !snackText().isEmpty(); }, 3000);
    test::waitUntil([] { return false; }, 200);
  }
  // A save expected to write: its write and answer are waited for as long as
  // they take (a sanitized build under load takes seconds to read the record
  // again before it writes), then as a save of nothing.
  void settleAfterWrite(const Editor& e, QWidget* editor) {
    // A save that closes its editor deletes it meanwhile.
    const QPointer<QWidget> kept(editor);
    test::waitUntil([&] {
      for (const RecordedRequest& w : writes())
        if (e.ownWrite(w)) return true;
      return false;
    }, 60000);
    settle(kept.data());
  }
};

TEST_F(EditorDriversTest, ASaveOfAnUntouchedRecordWritesNothingOrExactlyWhatIsStored) {
  for (const Editor& e : editors()) {
    SCOPED_TRACE(e.name);
    freshTill();
    e.stores(backend);
    QWidget* editor = e.open(*ref, *nav);
    ASSERT_NE(editor, nullptr);
    QApplication::processEvents();
    backend.clearRequests();
    e.pressSave(editor);
    settle(editor);
    for (const RecordedRequest& w : writes()) {
      EXPECT_TRUE(e.ownWrite(w)) << "another write: " << w.method.toStdString() << " " << w.path.toStdString() << " "
                                 << w.body.toStdString();
      if (!e.ownWrite(w)) continue;
      const QJsonObject sent = e.sentRecord(w);
      for (auto it = e.stored.begin(); it != e.stored.end(); ++it)
        EXPECT_EQ(sent.value(it.key()), it.value()) << it.key().toStdString() << " in " << w.body.toStdString();
    }
  }
}

TEST_F(EditorDriversTest, ARecordWhoseStoreCouldNotReadTheShopsCopyRefusesTheSaveAndWritesNothing) {
  for (const Editor& e : editors()) {
    if (!e.unreadable) continue;
    SCOPED_TRACE(e.name);
    freshTill(true);
    e.unreadable(backend);
    QWidget* editor = e.open(*ref, *nav);
    ASSERT_NE(editor, nullptr) << "nothing on show to open";
    QApplication::processEvents();
    backend.clearRequests();
    e.pressSave(editor);
    settle(editor);
    EXPECT_TRUE(writes().isEmpty()) << writes().value(0).body.toStdString();
    EXPECT_EQ(nav->top(), editor) << "the editor stays open";
    EXPECT_TRUE(snackText().contains("Could not read")) << snackText().toStdString();

  }
}

// The editor's own writes among `writes`, failing on any other.
QList<RecordedRequest> ownWrites(const Editor& e, const QList<RecordedRequest>& writes) {
  QList<RecordedRequest> out;
  for (const RecordedRequest& w : writes) {
    EXPECT_TRUE(e.ownWrite(w)) << "another write: " << w.method.toStdString() << " " << w.path.toStdString() << " "
                               << w.body.toStdString();
    if (e.ownWrite(w)) out << w;
  }
  return out;
}

TEST_F(EditorDriversTest, AnEditOfOneFieldIsOneWriteToItsRecordOverAnotherTillsChange) {
  for (const Editor& e : editors()) {
    if (!e.editAndSave || e.otherTill.isEmpty()) continue;
    SCOPED_TRACE(e.name);
    QWidget* editor = openOnAFreshTill(e);
    ASSERT_NE(editor, nullptr);
    e.holds(backend, e.otherTill);
    backend.clearRequests();
    e.editAndSave(editor);
    settleAfterWrite(e, editor);
    const QList<RecordedRequest> own = ownWrites(e, writes());
    ASSERT_EQ(own.size(), 1);
    EXPECT_TRUE(carries(e.sentRecord(own.first()), e.edited)) << own.first().body.toStdString();
  }
}

TEST_F(EditorDriversTest, ARefusedSaveSaysTheBackEndsWordsWithTheEditorOpenAsTyped) {
  for (const Editor& e : editors()) {
    if (!e.editAndSave || !e.answersOwnWrite) continue;
    SCOPED_TRACE(e.name);
    QWidget* editor = openOnAFreshTill(e);
    ASSERT_NE(editor, nullptr);
    e.answersOwnWrite(backend, ScriptedResponse::json(422, QJsonObject{{"error", "Closed for the stock audit"}}));
    backend.clearRequests();
    e.editAndSave(editor);
    settleAfterWrite(e, editor);
    EXPECT_EQ(ownWrites(e, writes()).size(), 1);
    ASSERT_EQ(nav->top(), editor) << "the editor stays open";
    EXPECT_TRUE(snackText().contains("Closed for the stock audit")) << snackText().toStdString();
    if (!snackText().isEmpty()) EXPECT_EQ(snackKind(), SnackBar::Kind::Error);
    const QString shown = e.refusalKeepsTyped ? e.shownAfter : e.shownBefore;
    EXPECT_TRUE(test::waitUntil([&] { return e.shownField(editor) == shown; }, 2000)) << e.shownField(editor).toStdString();
  }
}

TEST_F(EditorDriversTest, ASaveTakenIsShownWhenReopenedAndAfterARestart) {
  for (const Editor& e : editors()) {
    if (!e.editAndSave || !e.shownField) continue;
    SCOPED_TRACE(e.name);
    QWidget* editor = openOnAFreshTill(e);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(e.shownField(editor), e.shownBefore);
    // The back end keeps what it takes.
    e.holds(backend, e.edited);
    backend.clearRequests();
    e.editAndSave(editor);
    settleAfterWrite(e, editor);
    ASSERT_EQ(ownWrites(e, writes()).size(), 1);
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
    editor = e.open(*ref, *nav);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(e.shownField(editor), e.shownAfter) << "reopened";
    freshTill();
    editor = e.open(*ref, *nav);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(e.shownField(editor), e.shownAfter) << "after a restart";
  }
}

}  // namespace
}  // namespace tallimor
