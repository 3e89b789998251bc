/*
 * Pins down the rows that kotCardRows() makes from a KotCardInput, in order. The tests fill the
 * input by hand, described() flattens the resulting rows into strings, and one list comparison
 * then checks order, text, bold marks and picture sizes together. A missing or extra row therefore
 * fails just as a wrong text does.
 */
#include "features/receipts/logic/kot_card_model.h"

#include "support/cart_lines.h"
#include "support/test_images.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

// Encodes a real PNG in memory, so the decoding under test works on valid picture data of a known
// size.
QString pngBase64(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::darkRed);
  return QString::fromLatin1(test::encodedImage(img, "PNG").toBase64());
}

CartItem line(const char* name, double price, qint64 qty) { return test::cartLine(name, price, qty); }

// Rows as "kind|left|right" with a "*" for bold, pictures by their size.
QStringList described(const QList<KotRow>& rows) {
  QStringList out;
  for (const KotRow& r : rows) {
    switch (r.kind) {
      case KotRow::Kind::Text: out << (r.bold ? "*" : "") + r.left; break;
      // A rule is told by its first character and its length, so "rule -100" stands for a hundred
      // dashes. The row's text must not be empty, because its first character is read.
      case KotRow::Kind::Rule: out << "rule " + QString(r.left[0]) + QString::number(r.left.size()); break;
      case KotRow::Kind::Amount: out << r.left + " | " + r.right; break;
      case KotRow::Kind::Image: out << QStringLiteral("image %1x%2").arg(r.image.width()).arg(r.image.height()); break;
      case KotRow::Kind::Thanks: out << "thanks " + r.left; break;
    }
  }
  return out;
}

TEST(KotCardModel, RowsOfATicket) {
  CartItem samosa = line("Samosa (10% OFF)", 40, 3);
  samosa.selectedModifier = "Chutney";
  // The modifier's price is part of the unit price: (40 + 10) x 3 = 150 in the expected row.
  samosa.modifierPrice = 10;
  const QString b64 = pngBase64(110, 55);
  // The discount mark and the empty brackets both go from the printed name, double blanks
  // included, whereas "(Eggless)" further down is an ordinary part of a name and stays.
  CartItem cake = line("Photo Cake  (25%  OFF) ()", 500, 1);
  // A picture kept as a data address, broken over lines as some uploads do.
  cake.referenceImageBase64 = "data:image/png;base64," + b64.left(20) + "\r\n  " + b64.mid(20);
  cake.reference = "Catalogue p.4";
  CartItem broken = line("Plain Cake (Eggless)", 300, 1);
  broken.referenceImageBase64 = "data:image/png;base64,bm90IGFuIGltYWdl";  // Base64 of text, no picture
  CartItem garbage = line("Rusk", 20, 2);
  // Neither of the two bad pictures may cost its item the text row; just the image row is left
  // out.
  garbage.referenceImageBase64 = "%%%";

  KotCardInput in;
  in.dateLine = "14-12-26 8:15 PM";
  in.orderNumber = "INV-0042";
  in.items = {samosa, cake, broken, garbage};
  in.pickupLine = "Pick-up: 15-12-26 at 5:00 PM";
  // The item rows add up to 150 + 500 + 300 + 40 = 990, so the expected 1020 shows that the total
  // row prints this value and is not a sum of the lines.
  in.total = 1020;
  in.referenceDisplay = "Catalogue p.4\n";
  // The 110x55 picture comes out at 440x220, enlarged four times with its proportions kept,
  // directly below its own item. The reference text loses its line end and is printed in bold.
  EXPECT_EQ(described(kotCardRows(in)), (QStringList{
                                            "Date: 14-12-26 8:15 PM",
                                            "Ticket No: INV-0042",
                                            "*Pick-up: 15-12-26 at 5:00 PM",
                                            "rule -100",
                                            "- 3 Samosa | 150",
                                            "- 1 Photo Cake | 500",
                                            "image 440x220",
                                            "- 1 Plain Cake (Eggless) | 300",
                                            "- 2 Rusk | 40",
                                            "*Catalogue p.4",
                                            "rule =100",
                                            "Total: | 1020",
                                            "rule =100",
                                            "thanks T H A N K   Y O U",
                                        }));
}

TEST(KotCardModel, NoPickupNoReferencesAndDecimals) {
  KotCardInput in;
  in.dateLine = "14-12-26 8:15 PM";
  in.orderNumber = "INV-0043";
  // A mark in the middle of a name must take one of its blanks with it, or "Tea  Special" would
  // keep two.
  in.items = {line("Tea (5% OFF) Special", 12.5, 1)};
  in.total = 12.5;
  // Nothing but blanks and a line end counts as no reference, so no empty bold row appears before
  // the closing rule.
  in.referenceDisplay = "  \n";
  in.showDecimal = true;
  EXPECT_EQ(described(kotCardRows(in)), (QStringList{
                                            "Date: 14-12-26 8:15 PM",
                                            "Ticket No: INV-0043",
                                            "rule -100",
                                            "- 1 Tea Special | 12.50",
                                            "rule =100",
                                            "Total: | 12.50",
                                            "rule =100",
                                            "thanks T H A N K   Y O U",
                                        }));
}

}  // namespace
}  // namespace tallimor
