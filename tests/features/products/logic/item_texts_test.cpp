/*
 * Checks that texts written on one side of the program are understood on the other. Expiry
 * settings go from ExpiryConfig to JSON, through the checkout's refusal and stock deduction, and
 * back into the item editor; recipes go from the builder's lines to the stock plan. Generated
 * barcodes are checked against fixed values and then drawn with zint and read by zbarimg, so that
 * test needs the program installed. Times derive from one fixed moment or are plain numbers.
 */
#include "features/checkout/logic/bill_effects.h"
#include "features/checkout/logic/checkout_rules.h"
#include "features/products/logic/expiry_config.h"
#include "features/products/logic/item_barcode.h"
#include "features/products/logic/item_editor.h"
#include "features/products/logic/recipe_lines.h"
#include "support/cart_lines.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zint.h>

namespace tallimor {
namespace {

// Has milliseconds, so the addedAt text is tested to its full precision.
const QDateTime kAdded(QDate(2026, 3, 1), QTime(9, 30, 15, 250));

TEST(ExpiryConfig, WritesTheCompactTextWithItsKeysInOrder) {
  // Compares the whole text, so a changed key order or an added blank fails here.
  EXPECT_EQ(ExpiryConfig().toJsonText(),
            QStringLiteral(R"({"shelfLife":1,"shelfLifeUnit":"Days","warning":1,"warningUnit":"Days",)"
                           R"("allowSaleAfterExpiry":false,"batches":[]})"));
  ExpiryConfig c;
  c.addBatch(12, kAdded);
  // The batch id is the time of adding in milliseconds, written as text. It is computed from
  // kAdded because a local time maps to a different number in each time zone.
  EXPECT_EQ(c.toJsonText().section(QStringLiteral("\"batches\":"), 1),
            QStringLiteral(R"([{"batchId":"%1","quantity":12,"addedAt":"2026-03-01T09:30:15.250"}]})")
                .arg(kAdded.toMSecsSinceEpoch()));
  EXPECT_EQ(ExpiryConfig::fromJsonText(c.toJsonText()), c);
}

TEST(ExpiryConfig, ReadsMissingKeysAsDefaultsAndRefusesWhatIsNotAnObject) {
  const auto partial = ExpiryConfig::fromJsonText(QStringLiteral(R"({"shelfLife":3,"shelfLifeUnit":"Weeks"})"));
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->shelfLife, 3);
  EXPECT_EQ(partial->shelfLifeUnit, QStringLiteral("Weeks"));
  EXPECT_EQ(partial->warning, 1);
  EXPECT_EQ(partial->warningUnit, QStringLiteral("Days"));
  EXPECT_FALSE(partial->allowSaleAfterExpiry);
  EXPECT_TRUE(partial->batches.isEmpty());
  // A valid JSON list, broken JSON, a plain date and an empty text all give no settings at all,
  // rather than defaults.
  for (const char* bad : {"[1]", "{oops", "2026-01-01", ""})
    EXPECT_FALSE(ExpiryConfig::fromJsonText(QString::fromUtf8(bad))) << bad;
  // Text that is not a whole number counts as 1, including "2.5", which is not cut to 2.
  for (const auto& [text, n] : {std::pair{"", 1}, {"abc", 1}, {" 7 ", 7}, {"2.5", 1}})
    EXPECT_EQ(readExpiryCount(QString::fromUtf8(text)), n) << text;
}

// The name matches the cart line used below, and the stock of 12 matches the size of the batch
// added in the checkout test.
Product tracked(const ExpiryConfig& c) {
  Product p;
  p.id = 3;
  p.name = QStringLiteral("Bread");
  p.trackExpiry = true;
  p.autoUpdateStock = true;
  p.stockAvailable = 12;
  p.expiryDate = c.toJsonText();
  return p;
}

// The bill completion reads what the editor writes: fresh batches count, spent
// ones do not, and the shelf-life unit decides how long a batch lasts.
TEST(ExpiryConfig, TheCheckoutReadsTheEditorsBatches) {
  struct Case {
    qint64 life;
    const char* unit;
    QDateTime now;
    qint64 available;  // of the 12 added
  };
  // A batch is good until its full shelf life has passed: five days still sell on day 4 but not at
  // the same hour on day 5. A month is a calendar month, so from 1 March the batch is still good
  // after 30 days and ends on 1 April.
  const Case cases[] = {
      {5, "Days", kAdded.addDays(4), 12},       {5, "Days", kAdded.addDays(5), 0},
      {2, "Weeks", kAdded.addDays(13), 12},     {2, "Weeks", kAdded.addDays(14), 0},
      {1, "Months", kAdded.addDays(30), 12},    {1, "Months", kAdded.addMonths(1), 0},
  };
  for (const Case& c : cases) {
    ExpiryConfig config;
    config.shelfLife = c.life;
    config.shelfLifeUnit = QString::fromUtf8(c.unit);
    config.addBatch(12, kAdded);
    const Product bread = tracked(config);
    // The line asks for all 12 units, so a spent batch is bound to cause a refusal.
    const auto refusal = checkExpiry({test::cartLine("Bread", 10, 12)}, {bread}, c.now);
    EXPECT_EQ(refusal.has_value(), c.available < 12) << c.life << c.unit << c.now.toString().toStdString();
  }
  // An empty batch list sells nothing unless sale after expiry is allowed.
  ExpiryConfig none;
  EXPECT_TRUE(checkExpiry({test::cartLine("Bread", 10, 1)}, {tracked(none)}, kAdded));
  none.allowSaleAfterExpiry = true;
  EXPECT_FALSE(checkExpiry({test::cartLine("Bread", 10, 1)}, {tracked(none)}, kAdded));
}

TEST(ExpiryConfig, SoldUnitsComeOffTheBatchesAndTheEditorReadsTheResult) {
  ExpiryConfig config;
  config.addBatch(3, kAdded);
  config.addBatch(9, kAdded.addDays(1));
  // Units come off the batches in list order: 3 from the first, then 2 of the 9 in the second,
  // leaving 0 and 7.
  const auto after = deductBatches(config.toJsonText(), 5);
  ASSERT_TRUE(after);
  Product sold = tracked(config);
  sold.expiryDate = after;
  const ItemEditorState editor = loadItemEditor(QStringLiteral("Bread"), {sold});
  // The emptied batch stays in the list with quantity 0. The count is asserted first because the
  // lines below read by position.
  ASSERT_EQ(editor.expiry.batches.size(), 2);
  EXPECT_EQ(editor.expiry.batches.at(0).toObject().value(QStringLiteral("quantity")).toInteger(), 0);
  EXPECT_EQ(editor.expiry.batches.at(1).toObject().value(QStringLiteral("quantity")).toInteger(), 7);
  EXPECT_EQ(editor.expiry.batches.at(1).toObject().value(QStringLiteral("addedAt")).toString(),
            QStringLiteral("2026-03-02T09:30:15.250"));
}

TEST(RecipeLines, TheStockEffectsReadTheBuildersText) {
  const QVariantMap flour{{"id", 7}, {"name", "Flour"}, {"unit", "kg"}, {"cost_per_unit", 12.5}, {"stock", 10.0}};
  const QVariantMap sugar{{"id", 8}, {"name", "Sugar"}, {"unit", "kg"}, {"cost_per_unit", 4}, {"stock", 1.0}};
  QList<RecipeLine> lines{recipeLineFor(flour), recipeLineFor(sugar)};
  lines[0].quantity = 2;
  // A new line starts with quantity 1, so this is 2 × 12.5 + 1 × 4 = 29.
  EXPECT_DOUBLE_EQ(recipeTotalCost(lines), 29.0);
  const auto text = recipeText(lines);
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->startsWith(QLatin1Char('[')));
  EXPECT_EQ(readRecipe(text), lines);

  Product cake;
  cake.id = 1;
  cake.name = QStringLiteral("Cake");
  cake.recipe = text;
  // The sold name is in lower case and must still find "Cake". The plan holds the stock that
  // remains, not the amount used: flour 10 - 3 × 2 = 4, sugar 1 - 3 × 1 = -2. The negative result
  // is kept, not raised to 0.
  const StockPlan plan = planStock({{QStringLiteral("cake"), 3}}, {cake}, {flour, sugar});
  ASSERT_EQ(plan.ingredients.size(), 2);
  EXPECT_EQ(plan.ingredients.at(0), (QPair<qint64, double>{7, 4.0}));
  EXPECT_EQ(plan.ingredients.at(1), (QPair<qint64, double>{8, -2.0}));
  EXPECT_TRUE(englishOf(plan.lowStock).contains(QStringLiteral("Sugar (Ingredient Low Stock)")));
}

TEST(RecipeLines, OnlyAListIsARecipe) {
  EXPECT_FALSE(recipeText({}));
  QString error;
  // The word "enabled", which simpleRecord writes for an item with variants, is no list but no
  // error either. A text that starts like a list and does not parse sets the error.
  EXPECT_TRUE(readRecipe(QStringLiteral("enabled"), &error).isEmpty());
  EXPECT_TRUE(error.isEmpty());
  EXPECT_TRUE(readRecipe(std::nullopt).isEmpty());
  EXPECT_TRUE(readRecipe(QStringLiteral("[{broken"), &error).isEmpty());
  EXPECT_FALSE(error.isEmpty());
  // A quantity typed as text that is not a number counts as 0.
  const auto lines = readRecipe(QStringLiteral(R"([{"ingredient_id":"4","quantity":"x","cost":"2"}])"));
  ASSERT_EQ(lines.size(), 1);
  // The id was given as text and is still read as a number. With the quantity counted as 0, the
  // cost of 2 adds nothing to the total.
  EXPECT_EQ(lines[0].ingredientId, 4);
  EXPECT_EQ(lines[0].quantity, 0);
  EXPECT_EQ(recipeTotalCost(lines), 0);
}

TEST(ItemBarcode, MakesAnEan13FromTheTime) {
  struct Case {
    qint64 ms;
    const char* code;
  };
  // The code is 890, the last nine digits of the time and a check digit. For the first case
  // 890345678901 weighted 1, 3, 1, 3 and so on sums to 128, and 130 - 128 gives 2. The third sums
  // to 140, where 10 - 0 would give two digits, so the check digit must be 0.
  const Case cases[] = {
      {1712345678901, "8903456789012"},  // weighted sum 128
      {1700000012345, "8900000123452"},  // leading zeros kept
      {1712345678905, "8903456789050"},  // a sum that is a multiple of 10 gives 0
  };
  for (const Case& c : cases) EXPECT_EQ(generateItemBarcode(c.ms), QString::fromUtf8(c.code)) << c.ms;
}

TEST(ItemBarcode, ScanResults) {
  EXPECT_EQ(scannedBarcode(QStringLiteral("  8901234567890 ")), QStringLiteral("8901234567890"));
  // Neither "-1" nor an invalid variant is taken as a code.
  EXPECT_FALSE(scannedBarcode(QStringLiteral("-1")));
  EXPECT_FALSE(scannedBarcode(QVariant()));
}

// A reader we did not write accepts the code: zbar refuses an EAN-13 whose check digit is wrong.
TEST(ItemBarcode, ZbarReadsTheGeneratedCode) {
  QTemporaryDir dir;
  for (qint64 ms : {1712345678901LL, 1765700000000LL, 1765712345678LL}) {
    const QString code = generateItemBarcode(ms);
    zint_symbol* s = ZBarcode_Create();
    s->symbology = BARCODE_EANX;
    s->scale = 4;
    // Passes just twelve digits, so zint works out the thirteenth itself. The comparison at the
    // end therefore sets our check digit against one computed elsewhere.
    const QByteArray digits = code.left(12).toLatin1();
    ASSERT_EQ(ZBarcode_Encode_and_Buffer(s, reinterpret_cast<const unsigned char*>(digits.constData()),
                                         int(digits.size()), 0),
              0);
    // Leaves 40 white pixels on each side, because a reader needs a blank margin to find the bars.
    QImage img(s->bitmap_width + 80, s->bitmap_height + 80, QImage::Format_RGB32);
    img.fill(Qt::white);
    for (int y = 0; y < s->bitmap_height; ++y)
      for (int x = 0; x < s->bitmap_width; ++x) {
        // The bitmap is stored row by row with three bytes, red, green and blue, per pixel.
        const unsigned char* px = s->bitmap + (y * s->bitmap_width + x) * 3;
        img.setPixel(x + 40, y + 40, qRgb(px[0], px[1], px[2]));
      }
    // Frees the bitmap together with the symbol, so the pixels have to be copied into the image
    // before this.
    ZBarcode_Delete(s);
    const QString path = dir.filePath(QStringLiteral("code.png"));
    ASSERT_TRUE(img.save(path, "PNG"));
    QProcess zbar;
    // --raw prints the digits without the name of the code type, and -q leaves out the statistics,
    // so the output is the code and a line break.
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    // Also fails when the program could not be started, so a missing zbarimg shows up here and not
    // as a wrong code.
    ASSERT_TRUE(zbar.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), code) << ms;
  }
}

}  // namespace
}  // namespace tallimor
