/*
 * Drives the cart's state through its editing calls and looks at the resulting lines, their order
 * and the undo stack. Adding an item either merges it into a matching line or puts a new one on
 * top, while restoring replaces the whole list as given. Editing calls take a snapshot first, even
 * when the id turns out to be unknown, and undo steps back through at most fifty of them.
 * Restoring takes none, which is why many tests use it to set up a known cart. The last tests
 * cover the JSON form of the lines.
 */
#include "features/counter/providers/cart_provider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <limits>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

// Leaves all other fields at their defaults, so a test sets just the ones it is about.
CartItem line(const QString& id, const QString& name, double price, qint64 quantity = 1) {
  CartItem l;
  l.id = id;
  l.name = name;
  l.price = price;
  l.quantity = quantity;
  return l;
}

// Lists the ids from the top of the cart downwards, which lets a test check order and content in
// one comparison.
QStringList ids(const CartNotifier& cart) {
  QStringList out;
  for (const CartItem& l : cart.state()) out << l.id;
  return out;
}

TEST(CartTest, AddNormalisesTrailingPricesAndPutsNewLinesOnTop) {
  CartNotifier cart;
  // The price at the end, with or without a space after the currency sign, is stripped from both
  // id and name. Otherwise the same cake would get a new identity whenever its price changed.
  cart.addItem(line(QStringLiteral("Chocolate Cake ₹450"), QStringLiteral("Chocolate Cake ₹450"), 450));
  cart.addItem(line(QStringLiteral("Tea $ 12.50"), QStringLiteral("Tea $ 12.50"), 12.5));
  ASSERT_EQ(cart.state().size(), 2);
  EXPECT_EQ(ids(cart), (QStringList{QStringLiteral("Tea"), QStringLiteral("Chocolate Cake")}));
  EXPECT_EQ(cart.state()[1].name, QStringLiteral("Chocolate Cake"));
}

// A match raises the quantity by one and ignores the quantity of the added item: 2 plus an added 3
// gives 3, not 5. The line keeps its id but takes over the added name.
TEST(CartTest, MatchingLineGainsOneUnitWhateverTheAddedQuantity) {
  struct Case {
    const char* what;
    CartItem existing;
    CartItem added;
    qsizetype lines;
    qint64 topQuantity;
    QString keptName;
  };
  // Names match regardless of case, and an equal id is enough when the names differ. The third row
  // needs the comparison with the id as passed in, because the restored line still carries "Bun
  // $5". A different price prevents the merge even if id and name agree.
  const Case cases[] = {
      {"same name other id", line("cake-1", "Cake", 100, 1), line("cake-2", "CAKE", 100), 1, 2, "CAKE"},
      {"same id", line("Cake", "Cake", 100, 2), line("Cake", "Cake", 100, 3), 1, 3, "Cake"},
      {"id before normalising", line("Bun $5", "Bun", 5, 1), line("Bun $5", "Roll", 5), 1, 2, "Roll"},
      {"other price is a new line", line("Cake", "Cake", 100, 1), line("Cake", "Cake", 120, 1), 2, 1, "Cake"},
  };
  for (const Case& c : cases) {
    CartNotifier cart;
    cart.restoreCart({c.existing});
    cart.addItem(c.added);
    ASSERT_EQ(cart.state().size(), c.lines) << c.what;
    // When nothing merged, the new line is on top, and its price tells it apart from the old one.
    if (c.lines == 1) {
      EXPECT_EQ(cart.state()[0].quantity, c.topQuantity) << c.what;
      EXPECT_EQ(cart.state()[0].name, c.keptName) << c.what;
      EXPECT_EQ(cart.state()[0].id, c.existing.id) << c.what;
    } else {
      EXPECT_DOUBLE_EQ(cart.state()[0].price, c.added.price) << c.what;
    }
  }
}

// The line already in the cart wins wherever it has a value, and the added item fills gaps such as
// the voice note. The modifier stays at 20 and not 99.
TEST(CartTest, MergedLineKeepsItsOwnFieldsAndFillsTheMissingOnes) {
  CartItem kept = line("Cake", "Cake", 100);
  kept.note = QStringLiteral("less sugar");
  kept.selectedModifier = QStringLiteral("Extra cream");
  kept.modifierPrice = 20;
  kept.taxPercentage = 5;
  CartItem added = line("Cake", "Cake", 100);
  added.note = QStringLiteral("other");
  added.voiceNoteUrl = QStringLiteral("/v.m4a");
  added.modifierPrice = 99;
  added.taxPercentage = 18;
  added.isTaxInclusive = true;
  CartNotifier cart;
  cart.restoreCart({kept});
  cart.addItem(added);
  const CartItem& m = cart.state()[0];
  EXPECT_EQ(m.note, QStringLiteral("less sugar"));
  EXPECT_EQ(m.selectedModifier, QStringLiteral("Extra cream"));
  EXPECT_EQ(m.modifierPrice, 20.0);
  EXPECT_EQ(m.voiceNoteUrl, QStringLiteral("/v.m4a"));
  // Rate and inclusive flag both stay with the existing line. Taking over the flag alone would
  // change how its 5 % is calculated.
  EXPECT_DOUBLE_EQ(m.taxPercentage, 5);
  EXPECT_FALSE(m.isTaxInclusive);
}

TEST(CartTest, SessionComesFromTheNameWhenTheLineHasNone) {
  CartNotifier cart;
  cart.addItem(line("Bread__Morning", "Bread (Morning)", 30));
  cart.addItem(line("Bun__Evening", "Bun (Evening)", 10));
  CartItem given = line("Rusk", "Rusk (Morning)", 10);
  // Name and given session disagree on purpose, to show that an explicit session beats the one in
  // the name.
  given.dailySession = QStringLiteral("Evening");
  cart.addItem(given);
  // New lines go on top, so the first item added is found at the highest index.
  EXPECT_EQ(cart.state()[2].dailySession, QStringLiteral("Morning"));
  EXPECT_EQ(cart.state()[1].dailySession, QStringLiteral("Evening"));
  EXPECT_EQ(cart.state()[0].dailySession, QStringLiteral("Evening"));
}

TEST(CartTest, QuantityOperations) {
  CartNotifier cart;
  CartItem tea = line("Tea", "Tea", 10, 2);
  tea.note = QStringLiteral("hot");
  cart.restoreCart({tea});

  cart.decreaseQuantity(QStringLiteral("Tea"));
  ASSERT_EQ(cart.state().size(), 1);
  EXPECT_EQ(cart.state()[0].quantity, 1);
  EXPECT_EQ(cart.state()[0].note, QStringLiteral("hot"));

  // Going below one removes the line, and that removal takes a snapshot of its own on top of the
  // one from the decrease.
  const int before = cart.undoDepth();
  cart.decreaseQuantity(QStringLiteral("Tea"));
  EXPECT_TRUE(cart.state().isEmpty());
  EXPECT_EQ(cart.undoDepth(), before + 2);  // its own snapshot and the removal's
  cart.undo();
  ASSERT_EQ(cart.state().size(), 1);
  // Both snapshots hold the same cart, so the second undo changes nothing visible; the line is
  // still there with quantity 1.
  cart.undo();
  ASSERT_EQ(cart.state().size(), 1);
  EXPECT_EQ(cart.state()[0].quantity, 1);

  // For an id already in the cart just the quantity is set, to 5 and not by 5, and the item passed
  // along is not added.
  cart.setItemQuantity(QStringLiteral("Tea"), line("x", "x", 1), 5);
  EXPECT_EQ(cart.state()[0].quantity, 5);
  // Unlike addItem, this neither strips the price from the id nor puts the line on top.
  cart.setItemQuantity(QStringLiteral("Coffee"), line("Coffee $20", "Coffee $20", 20), 4);
  ASSERT_EQ(cart.state().size(), 2);
  EXPECT_EQ(cart.state()[1].id, QStringLiteral("Coffee $20"));  // appended at the bottom as given
  EXPECT_EQ(cart.state()[1].quantity, 4);
  // Zero removes the line, as the negative quantity does further down, so no line is left with
  // nothing to bill.
  cart.setItemQuantity(QStringLiteral("Tea"), line("Tea", "Tea", 10), 0);
  EXPECT_EQ(ids(cart), QStringList{QStringLiteral("Coffee $20")});

  // The optional last argument replaces the line's internal notes together with the quantity.
  cart.updateItemQuantity(QStringLiteral("Coffee $20"), 3, QStringLiteral("[inclusive:true]"));
  EXPECT_EQ(cart.state()[0].quantity, 3);
  EXPECT_EQ(cart.state()[0].internalNotes, QStringLiteral("[inclusive:true]"));
  cart.updateItemQuantity(QStringLiteral("Coffee $20"), -1);
  EXPECT_TRUE(cart.state().isEmpty());
}

TEST(CartTest, UnknownIdsLeaveTheCartAndStillTakeASnapshot) {
  CartNotifier cart;
  cart.restoreCart({line("Tea", "Tea", 10)});
  int published = 0;
  // Connected after the restore, so the setup isn't counted and what remains is what the six calls
  // publish.
  QObject::connect(&cart, &StateNotifierBase::changed, [&] { ++published; });
  const QString ghost = QStringLiteral("ghost");
  cart.updateNote(ghost, QStringLiteral("n"));
  cart.updateCustomText(ghost, QStringLiteral("n"));
  cart.updateModifiers(ghost, QStringLiteral("m"), 1);
  cart.updateItemQuantity(ghost, 3);
  cart.removeItem(ghost);
  cart.updateDailySession(ghost, QStringLiteral("Evening"));
  EXPECT_EQ(published, 0);
  // One snapshot for each call although nothing changed. Undoing after such a call therefore steps
  // back to an identical cart.
  EXPECT_EQ(cart.undoDepth(), 6);
  EXPECT_EQ(cart.state(), QList<CartItem>{line("Tea", "Tea", 10)});
}

// On a line of balloon letters the text decides how much is billed: one unit for each character
// that isn't a space. "HAPPY BDAY" has ten characters with its space, so the quantity is 9 and the
// price 30.
TEST(CartTest, BalloonLettersSetQuantityAndPrice) {
  struct Case {
    QString text;
    qint64 quantity;
    double price;
  };
  const Case cases[] = {
      {QStringLiteral("HAPPY BDAY"), 9, 30},
      {QString(), 1, 45},
      {QStringLiteral("   "), 1, 45},
      // A letter outside the basic plane is two text units.
      {QStringLiteral("A😀"), 3, 30},
  };
  for (const Case& c : cases) {
    CartNotifier cart;
    // Starting from 2 shows that an empty or blank text sets the quantity back to 1 instead of
    // leaving it alone.
    cart.restoreCart({line("b", "Foil Balloon Letters", 45, 2)});
    cart.updateCustomText(QStringLiteral("b"), c.text);
    EXPECT_EQ(cart.state()[0].quantity, c.quantity) << c.text.toStdString();
    EXPECT_DOUBLE_EQ(cart.state()[0].price, c.price) << c.text.toStdString();
    // The text is stored as typed, blanks included; spaces are left out of the count but not out
    // of the wording.
    EXPECT_EQ(cart.state()[0].customText, c.text);
  }
  CartNotifier plain;
  plain.restoreCart({line("c", "Cake", 450)});
  // The same text on an ordinary item is stored without touching quantity or price.
  plain.updateCustomText(QStringLiteral("c"), QStringLiteral("HAPPY BDAY"));
  EXPECT_EQ(plain.state()[0].quantity, 1);
  EXPECT_DOUBLE_EQ(plain.state()[0].price, 450);
}

// The session is part of a line's id and name, so changing it means moving the line to another
// identity. If that one is already in the cart, the quantities are added, here 2 + 3 = 5, and one
// line remains.
TEST(CartTest, DailySessionMovesOrMergesTheLine) {
  CartNotifier cart;
  CartItem morning = line("Bun__Morning", "Bun (Morning)", 10, 2);
  morning.dailySession = QStringLiteral("Morning");
  cart.restoreCart({morning, line("Bun__Evening", "Bun (Evening)", 10, 3)});
  cart.updateDailySession(QStringLiteral("Bun__Morning"), QStringLiteral("Evening"));
  ASSERT_EQ(cart.state().size(), 1);
  EXPECT_EQ(cart.state()[0].id, QStringLiteral("Bun__Evening"));
  EXPECT_EQ(cart.state()[0].quantity, 5);

  CartNotifier alone;
  alone.restoreCart({morning});
  // With no evening line to join, the line itself is renamed: id, name and session change together
  // and the quantity stays.
  alone.updateDailySession(QStringLiteral("Bun__Morning"), QStringLiteral("Evening"));
  const CartItem& moved = alone.state()[0];
  EXPECT_EQ(moved.id, QStringLiteral("Bun__Evening"));
  EXPECT_EQ(moved.name, QStringLiteral("Bun (Evening)"));
  EXPECT_EQ(moved.dailySession, QStringLiteral("Evening"));
  EXPECT_EQ(moved.quantity, 2);
}

TEST(CartTest, UndoGoesBackFiftyChangesAndNoFurther) {
  CartNotifier cart;
  // Each id, name and price is different, so no two adds merge and each leaves one snapshot.
  for (int i = 1; i <= 51; ++i) cart.addItem(line(QString::number(i), QString::number(i), i));
  EXPECT_EQ(cart.undoDepth(), CartNotifier::kMaxUndo);
  // One undo more than there are snapshots; the last finds the stack empty and has to leave the
  // cart as it is.
  for (int i = 0; i < 51; ++i) cart.undo();
  // The snapshot taken before the first change was dropped as the 51st came in.
  EXPECT_EQ(ids(cart), QStringList{QStringLiteral("1")});
  EXPECT_EQ(cart.undoDepth(), 0);
}

TEST(CartTest, RestoreTakesNoSnapshotAndClearDoes) {
  CartNotifier cart;
  cart.addItem(line("Tea", "Tea", 10));
  // This replaces the tea without a snapshot, so the undo below goes back past it to the empty
  // cart before the add.
  cart.restoreCart({line("A", "A", 1), line("B", "B", 2)});
  cart.undo();
  EXPECT_TRUE(cart.state().isEmpty());  // back to before the add
  cart.restoreCart({line("A", "A", 1)});
  // Clearing can be undone, so an order wiped by mistake comes back whole.
  cart.clearCart();
  EXPECT_TRUE(cart.state().isEmpty());
  cart.undo();
  EXPECT_EQ(ids(cart), QStringList{QStringLiteral("A")});
}

TEST(CartTest, FieldUpdatesChangeOnlyTheirField) {
  CartNotifier cart;
  cart.restoreCart({line("Cake", "Cake", 500)});
  const QString id = QStringLiteral("Cake");
  const QDateTime day(QDate(2025, 3, 1), QTime(0, 0));
  cart.updatePickupDate(id, day);
  cart.updatePickupTime(id, QStringLiteral("5:30 PM"));
  cart.updateDesigningCharge(id, 50);
  cart.updateReference(id, QStringLiteral("ref 12"));
  cart.updateReferenceImageBase64(id, QStringLiteral("AAAA"));
  cart.updateVoiceNoteUrl(id, QStringLiteral("/v.m4a"));
  // A modifier may come without a price, which then stays unset instead of becoming zero.
  cart.updateModifiers(id, QStringLiteral("Nuts"), std::nullopt);
  // The charge of 80 replaces the 50 set above. The empty arguments overwrite nothing, so pickup
  // date and time keep their earlier values.
  cart.updateVoiceDetails(id, QString(), 80, std::nullopt, QString());
  const CartItem& l = cart.state()[0];
  EXPECT_EQ(l.pickupDate, day);
  EXPECT_EQ(l.pickupTime, QStringLiteral("5:30 PM"));
  EXPECT_EQ(l.designingCharge, 80.0);
  EXPECT_EQ(l.reference, QStringLiteral("ref 12"));
  EXPECT_EQ(l.referenceImageBase64, QStringLiteral("AAAA"));
  EXPECT_EQ(l.voiceNoteUrl, QStringLiteral("/v.m4a"));
  EXPECT_EQ(l.selectedModifier, QStringLiteral("Nuts"));
  EXPECT_EQ(l.modifierPrice, std::nullopt);
  EXPECT_EQ(l.customText, std::nullopt);  // an empty voice text changes nothing
  EXPECT_EQ(l.quantity, 1);
}

TEST(CartItemTest, JsonFormWritesEveryKeyAndALocalDateWithoutZone) {
  CartItem l = line("Cake", "Cake", 450, 2);
  l.pickupDate = QDateTime(QDate(2025, 3, 1), QTime(0, 0));
  l.dailySession = QStringLiteral("Morning");
  const QJsonObject o = l.toJson();
  // Unset fields are written as null and not left out, so the number of keys is the same for each
  // line.
  EXPECT_EQ(o.size(), 21);
  // The text carries milliseconds but neither Z nor an offset, so it reads as a local time.
  EXPECT_EQ(o.value(QLatin1String("pickupDate")).toString(), QStringLiteral("2025-03-01T00:00:00.000"));
  EXPECT_EQ(o.value(QLatin1String("daily_session")).toString(), QStringLiteral("Morning"));
  EXPECT_TRUE(o.value(QLatin1String("mrp")).isNull());
  EXPECT_EQ(o.value(QLatin1String("quantity")), QJsonValue(2));
  EXPECT_EQ(o.value(QLatin1String("isTaxInclusive")), QJsonValue(false));
}


// Each bill carries its lines' text, written directly; it must be the text
// the JSON document makes of the same lines, or a bill's copies (queue, vault,
// cache, back end) would stop being recognised as one bill.
TEST(CartItemTest, TheLinesTextIsWhatTheJsonDocumentWrites) {
  CartItem plain = line("p-1", "Masala Dosa", 120.5, 2);
  // Quotes, backslash and tab need escaping, while Devanagari and the emoji go out as UTF-8. 0.1 +
  // 0.2 isn't exactly 0.3 and needs 17 digits to be written without loss.
  CartItem full = line("p-2", "Say \"Happy\" \\ birthday\tनमस्ते 🎂", 0.1 + 0.2, 3);
  // Large enough to be written with an exponent, as the tiny tax rate further down also is, so the
  // number format has to agree there too.
  full.mrp = 1e21;
  full.category = QStringLiteral("Cakes");
  full.customText = QStringLiteral("Happy\nBirthday");
  full.note = QString();
  full.pickupDate = QDateTime(QDate(2025, 3, 1), QTime(17, 30, 5, 120));
  full.pickupTime = QStringLiteral("5:30 PM");
  full.designingCharge = 150;
  full.reference = QStringLiteral("ref 12");
  full.referenceImageBase64 = QStringLiteral("iVBORw0KGgo=");
  full.internalNotes = QStringLiteral("\x01\x1f");
  full.voiceNoteUrl = QStringLiteral("/v.m4a");
  full.selectedModifier = QStringLiteral("Nuts");
  full.modifierPrice = -2.25;
  full.itemOffer = 10;
  full.taxPercentage = 18;
  full.isTaxInclusive = true;
  full.dailySession = QStringLiteral("Morning");
  CartItem odd = line("", "", 0, 0);
  // JSON has no NaN, and Qt writes null in its place.
  odd.price = std::numeric_limits<double>::quiet_NaN();
  odd.taxPercentage = 1e-7;
  // One past 2^53 in size and odd, so a double can't hold it: a detour through one would change
  // the last digit.
  odd.quantity = -9007199254740993LL;
  // The empty list checks the bare brackets, and the list of three checks the separators between
  // lines.
  const QList<QList<CartItem>> cases{{}, {plain}, {full}, {plain, full, odd}};
  for (const QList<CartItem>& lines : cases) {
    QJsonArray list;
    for (const CartItem& c : lines) list.append(c.toJson());
    // Compared byte for byte, because two texts that merely mean the same would still make copies
    // of one bill look different.
    EXPECT_EQ(CartItem::linesJsonText(lines), QJsonDocument(list).toJson(QJsonDocument::Compact));
  }
}

}  // namespace
}  // namespace tallimor
