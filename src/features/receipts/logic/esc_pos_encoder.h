#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace tallimor {

enum class PrintAlign { Left = 0, Center = 1, Right = 2 };
// Character size as GS ! writes it: normal, double height, double width,
// double both ways.
enum class PrintSize { Normal = 0x00, DoubleHeight = 0x01, DoubleWidth = 0x10, Banner = 0x11 };

struct PrintStyle {
  bool bold = false;
  PrintAlign align = PrintAlign::Left;
  PrintSize size = PrintSize::Normal;
};

namespace print_styles {
inline constexpr PrintStyle plain{};
inline constexpr PrintStyle plainRight{false, PrintAlign::Right, PrintSize::Normal};
inline constexpr PrintStyle plainCentred{false, PrintAlign::Center, PrintSize::Normal};
inline constexpr PrintStyle bold{true, PrintAlign::Left, PrintSize::Normal};
inline constexpr PrintStyle boldRight{true, PrintAlign::Right, PrintSize::Normal};
inline constexpr PrintStyle boldCentred{true, PrintAlign::Center, PrintSize::Normal};
inline constexpr PrintStyle total{true, PrintAlign::Left, PrintSize::DoubleHeight};
inline constexpr PrintStyle totalRight{true, PrintAlign::Right, PrintSize::DoubleHeight};
inline constexpr PrintStyle banner{true, PrintAlign::Center, PrintSize::Banner};
}  // namespace print_styles

// One column of a row: its share of the line in twelfths. A label, a figure,
// a date or a number is kept whole on one line; only a name or a note
// (`wraps`) may go on over more lines inside its column, between words.
struct PrintColumn {
  QString text;
  int units = 6;
  PrintStyle style;
  bool wraps = false;
};

// Words of `text` (split at single blanks) filled into lines of at most
// `width` characters; a word longer than the width is cut into pieces of
// exactly the width. An empty text gives no lines.
QStringList wrapTextNative(const QString& text, int width);

// Words of another script spelled in Latin letters without marks ("नमस्ते"
// gives "namaste"); Latin-1 text and what has no Latin spelling (emoji) stay
// as they are.
QString latinLetters(const QString& text);

// Builds one ESC/POS stream for a paper of `charsPerLine` characters. Texts go
// out as Latin-1. A line holding anything beyond it (Devanagari, emoji) prints
// as a picture of its shaped text, 12 dots a character, or, on a till set to
// Latin letters, spelled in them first and drawn only for what is left; only
// without a GUI application, which fonts need, such a character prints "?". A tab prints a
// blank; other control characters (but the line feed) never reach the
// printer, so no text can cut the paper, open the drawer or switch the code page.
class EscPosEncoder {
 public:
  explicit EscPosEncoder(int charsPerLine) : cpl_(charsPerLine) {}

  int charsPerLine() const { return cpl_; }
  void setLatinLetters(bool on) { latin_ = on; }

  void reset();
  // The text wrapped at blanks to the cells of its size, each line printed
  // (or drawn) alone: the printer never wraps a line itself.
  void text(const QString& text, PrintStyle style = {});
  // Columns are floor(cpl × units ÷ 12) wide, the last takes what is left.
  // Where a value does not fit its column the row is laid out again: each
  // value stays whole, two blanks clear of the one before it, and one that no
  // longer fits beside them goes whole, right-aligned, to the next line.
  void row(const QList<PrintColumn>& columns);
  void feed(int lines);
  void emptyLines(int lines);
  // A raster image, centred, one bit per dot (dark and opaque is black).
  void image(const QImage& image);
  void cut();

  const QByteArray& bytes() const { return out_; }

  static QByteArray encodeText(const QString& text);

 private:
  void style(const PrintStyle& s);
  void textLine(const QString& line, const PrintStyle& s);
  struct Placed;
  using PlacedLine = QList<Placed>;
  QList<PlacedLine> fixedRow(const QList<PrintColumn>& columns, const QList<int>& widths) const;
  QList<PlacedLine> reflowedRow(const QList<PrintColumn>& columns, const QList<int>& widths) const;
  void emitPlaced(const PlacedLine& line);

  QString spelled(const QString& text) const { return latin_ ? latinLetters(text) : text; }

  int cpl_;
  bool latin_ = false;
  QByteArray out_;
};

}  // namespace tallimor
