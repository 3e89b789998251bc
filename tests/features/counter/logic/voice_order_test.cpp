/*
 * Follows a spoken cake order from prompt to cart line, with fixed texts in place of a language
 * model's answers. An answer is cut down to its JSON object and parsed into either an order or an
 * error, and the product name it holds is looked up in an index built from a product list. The
 * order's details are then cleaned or dropped, and a matched product can be turned into a billable
 * line. No state is shared: each test that needs an index builds its own, an empty one where
 * matching plays no part.
 */
#include "features/counter/logic/voice_order.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

// The category is fixed at 3, and the billing test at the end relies on it when it expects the
// text "3".
Product prod(qint64 id, const QString& name, double price = 500) {
  Product p;
  p.id = id;
  p.name = name;
  p.price = price;
  p.categoryId = 3;
  return p;
}

// Compared character for character, so a changed space or line break in the prompt fails here. The
// year passed in lands in rule 3 and the spoken words land between the quotes of the last line,
// which still ends in a line break.
TEST(VoiceOrderTest, PromptIsTheFixedInstructionAroundTheWords) {
  const QString golden = QStringLiteral(
      "You are a POS order assistant. Extract the order details from the following user speech and return ONLY a "
      "valid JSON object.\n"
      "Do not wrap it in markdown block quotes (no ```json). Just the raw JSON.\n"
      "If a field is not mentioned, leave it empty.\n"
      "\n"
      "CRITICAL RULES:\n"
      "1. For weight, map conversational terms to exact inventory weights: \"half kg\" or \"1/2 kg\" -> \"500g\", "
      "\"1 kg\" -> \"1kg\".\n"
      "2. For custom_message, extract the EXACT WORD-FOR-WORD phrasing the user requested to be written on the cake "
      "(e.g. \"happy birthday tembrik\").\n"
      "3. For date, if the year is not mentioned, assume the year 2027.\n"
      "\n"
      "Required JSON format:\n"
      "{\n"
      "  \"product_name\": \"extracted product name\",\n"
      "  \"weight\": \"extracted weight like 1kg, 500g\",\n"
      "  \"custom_message\": \"exact wording to write on cake\",\n"
      "  \"date\": \"extracted delivery date (FORMAT EXACTLY AS YYYY-MM-DD) or empty\",\n"
      "  \"time\": \"extracted delivery time (like 7:00 PM, 07:00 AM) or empty\",\n"
      "  \"designing_charge\": extracted numeric designing charge or 0\n"
      "}\n"
      "\n"
      "User speech: \"half kg black forest\"\n");
  EXPECT_EQ(voiceOrderPrompt(QStringLiteral("half kg black forest"), 2027), golden);
}

TEST(VoiceOrderTest, CutOutTakesFirstOpeningThroughLastClosingBrace) {
  // The inner object closes first, so stopping at the first closing brace would lose the outer
  // one. Taking the last brace keeps both and still drops the fence and the chatter around them.
  EXPECT_EQ(cutOutJsonObject(QStringLiteral("Sure!\n```json\n{\"a\": {\"b\": 1}}\n```\nEnjoy")),
            QStringLiteral("{\"a\": {\"b\": 1}}"));
  // Without a usable pair of braces the text comes back unchanged, which leaves it to the JSON
  // parser to reject it. A closing brace that stands before the opening one counts as no pair.
  EXPECT_EQ(cutOutJsonObject(QStringLiteral("no object here")), QStringLiteral("no object here"));
  EXPECT_EQ(cutOutJsonObject(QStringLiteral("} backwards {")), QStringLiteral("} backwards {"));
}

TEST(VoiceOrderTest, MatchTable) {
  // The 1kg cake is listed first on purpose: a match that ignored the weight would return id 2 for
  // the 500g request as well.
  const QList<Product> cakes = {prod(2, QStringLiteral("Black Forest 1kg")), prod(1, QStringLiteral("Black Forest 500g"))};
  const VoiceProductIndex cakeIndex(cakes);
  // Both names contain the spoken name; the weight decides, not the order.
  EXPECT_EQ(cakeIndex.match(QStringLiteral("Black Forest"), QStringLiteral("500g"))->id, 1);
  EXPECT_EQ(cakeIndex.match(QStringLiteral("black forest"), QStringLiteral("1kg"))->id, 2);
  // Equal scores keep the product listed first.
  const VoiceProductIndex twins({prod(8, QStringLiteral("Plum Cake")), prod(9, QStringLiteral("Plum Cake"))});
  EXPECT_EQ(twins.match(QStringLiteral("plum cake"), QString())->id, 8);

  // A name inside a long product name passes on the bonus alone.
  const VoiceProductIndex longName({prod(5, QStringLiteral("Premium Belgian Chocolate Truffle Celebration Cake"))});
  // Proves that similarity alone would reject this pair, so the match below can come only from the
  // extra score for a contained name.
  EXPECT_LT(diceSimilarity(QStringLiteral("premium belgian chocolate truffle celebration cake"), QStringLiteral("truffle")),
            kVoiceMatchThreshold);
  EXPECT_EQ(longName.match(QStringLiteral("truffle"), QString())->id, 5);

  // "abcde" against "abxyz" shares one of eight bigrams: exactly 0.25 keeps it;
  // one more character puts it just under and nothing matches.
  EXPECT_EQ(VoiceProductIndex({prod(6, QStringLiteral("abcde"))}).match(QStringLiteral("abxyz"), QString())->id, 6);
  // Dice similarity is twice the shared bigrams over the bigrams of both words. "abcde" and
  // "abxyz" have four each and share "ab", so 2/8 = 0.25; "abcdef" has five, so 2/9 is about 0.22.
  EXPECT_FALSE(VoiceProductIndex({prod(7, QStringLiteral("abcdef"))}).match(QStringLiteral("abxyz"), QString()));

  // A weight without a name matches nothing, even though one of the cakes carries exactly that
  // weight.
  EXPECT_FALSE(cakeIndex.match(QString(), QStringLiteral("500g")));
  EXPECT_FALSE(VoiceProductIndex({}).match(QStringLiteral("black forest"), QString()));
}

// A charge has three outcomes: a number or numeric text is taken, zero or a missing key means no
// charge, and anything unreadable fails the whole answer instead of quietly billing nothing.
TEST(VoiceOrderTest, DesigningChargeTable) {
  const VoiceProductIndex none({});
  struct Case {
    const char* json;
    // Compared only when an order came back, so its value is irrelevant in the rows that fail.
    std::optional<double> charge;
    bool fails;
  };
  const Case cases[] = {
      {R"({"designing_charge": 0})", std::nullopt, false},  {R"({"designing_charge": "0"})", std::nullopt, false},
      {R"({"designing_charge": 150})", 150.0, false},       {R"({"designing_charge": "150"})", 150.0, false},
      {R"({"designing_charge": ""})", std::nullopt, true},  {R"({"designing_charge": "lots"})", std::nullopt, true},
      {R"({"designing_charge": true})", std::nullopt, true}, {R"({})", std::nullopt, false},
  };
  for (const Case& c : cases) {
    const VoiceParseOutcome out = parseVoiceOrderAnswer(QString::fromUtf8(c.json), none);
    // Order and error exclude each other: a caller gets one or the other, and the error text is
    // empty exactly when there is an order.
    EXPECT_EQ(out.order == nullptr, c.fails) << c.json << " " << out.error.toStdString();
    EXPECT_EQ(out.error.isEmpty(), !c.fails) << c.json;
    if (out.order) EXPECT_EQ(out.order->designingCharge, c.charge) << c.json;
  }
}

TEST(VoiceOrderTest, AnswersThatFailTheRun) {
  const VoiceProductIndex none({});
  // Covers prose without JSON, an array in place of an object, fields of the wrong type and JSON
  // that breaks off. A wrong type in one field is enough to reject the whole answer.
  for (const char* answer : {"I cannot help with that", "[1, 2]", R"({"product_name": 5})", R"({"weight": true})",
                             R"({"custom_message": ["happy"]})", "{broken"}) {
    const VoiceParseOutcome out = parseVoiceOrderAnswer(QString::fromUtf8(answer), none);
    EXPECT_FALSE(out.order) << answer;
    EXPECT_FALSE(out.error.isEmpty()) << answer;
  }
}

TEST(VoiceOrderTest, DateTimeAndCakeText) {
  const VoiceProductIndex index({prod(1, QStringLiteral("Black Forest 500g"))});
  VoiceParseOutcome out = parseVoiceOrderAnswer(
      QStringLiteral(R"(Here: {"product_name": "black forest", "weight": "500g", "custom_message": "Happy Birthday Asha",)"
                     R"( "date": "2026-12-24", "time": "7:00 PM", "designing_charge": 0} done)"),
      index);
  ASSERT_TRUE(out.order);
  EXPECT_EQ(out.order->matchedProduct->id, 1);
  EXPECT_EQ(out.order->cakeText, QStringLiteral("Happy Birthday Asha"));
  // A date without a time becomes the start of that day in local time; the spoken time stays
  // separate, as text.
  EXPECT_EQ(out.order->deliveryDate, QDate(2026, 12, 24).startOfDay());
  EXPECT_EQ(out.order->deliveryTime, QStringLiteral("7:00 PM"));
  EXPECT_TRUE(out.order->hasDetails());

  // A timestamp keeps its own clock time instead of being cut back to midnight.
  out = parseVoiceOrderAnswer(QStringLiteral(R"({"product_name": "black forest", "date": "2026-12-24T18:30:00"})"), index);
  EXPECT_EQ(out.order->deliveryDate, QDateTime(QDate(2026, 12, 24), QTime(18, 30)));

  // An empty time and a date that does not parse write nothing onto the line.
  out = parseVoiceOrderAnswer(QStringLiteral(R"({"product_name": "black forest", "date": "next friday", "time": ""})"), index);
  EXPECT_FALSE(out.order->deliveryDate);
  EXPECT_EQ(out.order->deliveryTime, QString());
  // Naming a product is no detail by itself, so an order whose date and time were both dropped
  // reports none.
  EXPECT_FALSE(out.order->hasDetails());

  // The wording reaches tickets and printers: no control characters, at most 200.
  out = parseVoiceOrderAnswer(
      QStringLiteral(R"({"custom_message": "Happy\u0007 Day\n\u001b[2J%1"})").arg(QString(300, QLatin1Char('x'))), index);
  // The JSON escapes decode to a bell, a line break and an escape character. All three vanish
  // without a space in their place, while the printable "[2J" after the escape character stays.
  EXPECT_TRUE(out.order->cakeText.startsWith(QStringLiteral("Happy Day[2Jxxx")));
  // "Happy Day[2J" is 12 characters, so 188 of the 300 x's remain after the cut.
  EXPECT_EQ(out.order->cakeText.size(), 200);
}

TEST(VoiceOrderTest, LineBillsTheOfferAsAScanDoes) {
  Product p = prod(42, QStringLiteral("Black Forest 500g"), 480);
  p.comparePrice = 10;
  p.taxPercentage = 5;
  p.internalNotes = Product::kInclusiveTag;
  // The product's comparePrice travels as the line's offer and the price stays at 480; mrp is left
  // unset, so the 10 can't be mistaken for a printed price. The tag in the notes is what makes the
  // line tax inclusive.
  CartItem line = voiceOrderLine(p);
  EXPECT_EQ(line.id, QStringLiteral("42"));
  EXPECT_EQ(line.price, 480);
  EXPECT_FALSE(line.mrp);
  EXPECT_EQ(line.itemOffer, 10);
  EXPECT_EQ(line.category, QStringLiteral("3"));
  EXPECT_TRUE(line.isTaxInclusive);
  // With both optional values gone the category becomes an empty text and the offer is absent, not
  // zero.
  p.categoryId.reset();
  p.comparePrice.reset();
  line = voiceOrderLine(p);
  EXPECT_EQ(line.category, QString());
  EXPECT_FALSE(line.itemOffer);
}

}  // namespace
}  // namespace tallimor
