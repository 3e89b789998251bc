/*
 * Builds a dialog that tells which printer is in use and offers four actions on it.
 * activePrinterInfo works out the texts once from the snapshot, and the body is laid out from that
 * result, so later printer changes do not show. The text labels are also kept in labels_ and the
 * buttons in buttons_, which is where lines() and button() look them up.
 */
#include "features/receipts/dialogs/active_printer_dialog.h"

#include "core/widgets/app_button.h"
#include "core/widgets/shown_texts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tallimor {

namespace {

// Bluetooth leaves the switch and shares the last return with any value outside the enum. Without
// a default case, compilers can warn when a new kind is not handled.
QString kindGlyph(AppPrinterType kind) {
  switch (kind) {
    case AppPrinterType::usb: return QStringLiteral("\u2B58");
    case AppPrinterType::network: return QStringLiteral("\u25E0");
    case AppPrinterType::remote: return QStringLiteral("\U0001F5A5");
    case AppPrinterType::bluetooth: break;
  }
  return QStringLiteral("\u16D2");
}

QLabel* line(const QString& text, int pt, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  // Printer names and addresses come from outside; plain text shows a "<" in them as it is instead
  // of reading it as markup.
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  QFont f = l->font();
  f.setPointSize(pt);
  l->setFont(f);
  return l;
}

}  // namespace

// The title glyph is taken from the snapshot and not from info_, because the base class is built
// before info_ exists.
ActivePrinterDialog::ActivePrinterDialog(const PrinterState& snapshot, QWidget* parent)
    : AppDialog(parent, kindGlyph(snapshot.connectionType) + QStringLiteral("  Active Printer")),
      info_(activePrinterInfo(snapshot)) {
  setObjectName(QStringLiteral("ActivePrinterDialog"));
  setWindowTitle(QStringLiteral("Active Printer"));

  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  status_ = new QFrame(body);
  status_->setObjectName(QStringLiteral("PrinterStatusBox"));
  status_->setProperty("connected", info_.connected);
  // Each tint begins with the value for "background:" and goes on with whole border and colour
  // declarations, so %1 has to stand right after "background:" in the rule below.
  const char* tint = info_.connected ? "#E8F5E9; border: 1px solid #66BB6A; color: #2E7D32"
                                     : "#FFF3E0; border: 1px solid #FFA726; color: #E65100";
  status_->setStyleSheet(QStringLiteral("QFrame#PrinterStatusBox { border-radius: 8px; background: %1; }"
                                        "QFrame#PrinterStatusBox QLabel { border: none; background: transparent; }")
                             .arg(QString::fromLatin1(tint)));
  auto* statusRow = new QHBoxLayout(status_);
  statusRow->setContentsMargins(12, 8, 12, 8);
  auto* statusIcon = line(info_.connected ? QStringLiteral("\u2714") : QStringLiteral("\u26A0"), 14, status_);
  statusRow->addWidget(statusIcon);
  auto* statusText = line(info_.status, 13, status_);
  // The kind is a word of the program's, said in the shown language inside the line.
  const QString kind = shownText(info_.kindText);
  // The sentence is passed with %1 still open and the kind beside it, not as the joined
  // info_.status, so the two parts stay separate.
  setShownText(statusText, info_.connected ? QStringLiteral("Connected (%1)") : QStringLiteral("Configured (%1)"), {kind});
  QFont bold = statusText->font();
  bold.setBold(true);
  statusText->setFont(bold);
  statusRow->addWidget(statusText, 1);
  labels_ << statusText;
  column->addWidget(status_);

  auto* mode = line(QString(), 14, body);
  setShownText(mode, QStringLiteral("Connection Mode: %1"), {kind});
  QFont semi = mode->font();
  semi.setWeight(QFont::DemiBold);
  mode->setFont(semi);
  auto* name = line(QString(), 14, body);
  setShownText(name, QStringLiteral("Printer Name: %1"), {shownText(info_.name)});
  labels_ << mode << name;
  column->addWidget(mode);
  column->addWidget(name);
  // Without an address the line is left out, so lines() gives three texts instead of four.
  if (!info_.address.isEmpty()) {
    auto* address = line(QString(), 13, body);
    setShownText(address, QStringLiteral("Address / Info: %1"), {info_.address});
    address->setStyleSheet(QStringLiteral("color: #757575;"));
    labels_ << address;
    column->addWidget(address);
  }
  setBody(body);

  // A null colour leaves the button as addButton made it. The pair is recorded so that button()
  // can find it by action.
  const auto add = [this](const QString& text, Action action, const char* colour) {
    AppButton* b = addButton(text, action, false);
    if (colour) {
      b->setProperty("variant", QStringLiteral("primary"));
      b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; }").arg(QString::fromLatin1(colour)));
    }
    buttons_.append({action, b});
  };
  // The Action values start at 10, which keeps them apart from QDialog's own results, 0 and 1.
  add(QStringLiteral("Settings"), Settings, nullptr);
  // Shades dark enough for their white words to read.
  add(QStringLiteral("\U0001F5A8 Test Print"), TestPrint, "#1565C0");
  add(QStringLiteral("\U0001F310 Web Printer"), WebPrinter, "#00796B");
  add(QStringLiteral("Print Receipt"), PrintReceipt, "#5E35B1");
}

// Reads the labels themselves, so it gives the texts as shown. The status glyph is not among them.
QStringList ActivePrinterDialog::lines() const {
  QStringList out;
  for (QLabel* l : labels_) out << l->text();
  return out;
}

AppButton* ActivePrinterDialog::button(Action action) const {
  for (const auto& [a, b] : buttons_)
    if (a == action) return b;
  return nullptr;
}

}  // namespace tallimor
