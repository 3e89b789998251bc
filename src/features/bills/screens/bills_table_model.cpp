/*
 * Serves the bills table: a model that turns the day's prepared rows into texts, colours and badge
 * flags, and a delegate that paints the cells ordinary item painting can't. Two numberings run
 * through it: a view row is a place in `shown_`, and the value found there is a place in
 * `prepared_->rows`, which is also the key of the cell cache. `data` answers the cheap cells
 * straight from the bill and sends the others through `cellsOf`, which fills the cache on first
 * use. A new day or new customers empty that cache, while a new search keeps it. The delegate
 * reads nothing but roles, so the model decides which cells get a badge or a second line.
 */
#include "features/bills/screens/bills_table_model.h"

#include "core/utils/paise.h"
#include "core/utils/shown_dates.h"
#include "features/bills/logic/bill_lines.h"
#include "core/widgets/shown_texts.h"
#include "features/customers/logic/customer_names.h"

#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

namespace tallimor {
namespace {

const QColor kGreen(0x2E, 0x7D, 0x32);
const QColor kRed(0xC6, 0x28, 0x28);
const QColor kGrey(0x75, 0x75, 0x75);
const QColor kOrange(0xEF, 0x6C, 0x00);
const QColor kAmber(0xB2, 0x6A, 0x00);
const QColor kBlue(0x15, 0x65, 0xC0);
const QColor kPurple(0x6A, 0x1B, 0x9A);
const QColor kOfferBack(0xE8, 0xF5, 0xE9);
const QColor kFoundBack(0xFF, 0xF5, 0x9D);

// The order of the tests matters: "Cash (Credit Settled)" also contains "cash", and turns green
// only because the settled test runs first. "Credit" has to match exactly, so other wordings
// around it fall through to the later tests.
QColor modeColour(const QString& mode) {
  if (mode.contains(QLatin1String("(Credit Settled)")) || mode.contains(QLatin1String("(Settled)"))) return kGreen;
  if (mode.contains(QLatin1String("(Credit Partial)")) || mode.contains(QLatin1String("(Partially Paid)"))) return kAmber;
  if (mode == QLatin1String("Credit")) return kRed;
  if (mode.contains(QLatin1String("cash"), Qt::CaseInsensitive)) return kBlue;
  return kPurple;
}

// A mode as the bill reads it ("Cash", "UPI (Credit Settled)") in the shown
// language: the program's words change, a mode the shop named stays.
QString shownMode(const QString& mode) {
  // "UPI (Credit Settled)" is 20 characters long with `open` at 3, so the inner text is the 14
  // characters from place 5. The two halves are looked up apart, which lets a shop's own name stay
  // while the bracketed words change.
  const qsizetype open = mode.indexOf(QStringLiteral(" ("));
  if (open < 0 || !mode.endsWith(QLatin1Char(')'))) return shownText(mode);
  const QString inner = mode.mid(open + 2, mode.size() - open - 3);
  return shownText(mode.left(open)) + QStringLiteral(" (") + shownText(inner) + QLatin1Char(')');
}

bool statusIs(const OrderModel& bill, const char* a, const char* b = nullptr) {
  return bill.status.compare(QLatin1String(a), Qt::CaseInsensitive) == 0 ||
         (b && bill.status.compare(QLatin1String(b), Qt::CaseInsensitive) == 0);
}

}  // namespace

void BillsTableModel::setPrepared(const bills::PreparedBills* prepared, QList<Product> products, QString currency,
                                  bool shop24Hours) {
  beginResetModel();
  // Just the pointer is kept, so the prepared rows must stay alive and in the same order while the
  // model reads them: `shown_` and the cache keys are places in them.
  prepared_ = prepared;
  products_ = std::move(products);
  currency_ = std::move(currency);
  shop24Hours_ = shop24Hours;
  // Places in the old rows mean nothing in the new ones, so the table is empty until setShown
  // follows.
  shown_.clear();
  cells_.clear();
  endResetModel();
}

void BillsTableModel::setCustomers(const QList<tallimor::Customer>& customers) {
  customers_ = CustomerPhoneIndex(customers);
  // The customer's label shares its cache entry with the row's other texts, so whole entries go
  // although a single column is announced as changed.
  cells_.clear();
  // With no rows the last index would be row -1, which is no valid index to announce.
  if (!shown_.isEmpty()) emit dataChanged(index(0, Customer), index(int(shown_.size()) - 1, Customer));
}

void BillsTableModel::setShown(QList<qsizetype> shown, QString query) {
  beginResetModel();
  // The cache stays: it is keyed by prepared row, not by view row, so a bill that a search hides
  // and brings back needs no second working out.
  shown_ = std::move(shown);
  query_ = std::move(query);
  endResetModel();
}

BillsTableModel::Action BillsTableModel::action(int row) const {
  const OrderModel& b = bill(row);
  // Tested before the settlement, so a deleted settlement row offers Restore and not its receipt.
  // A cancelled bill is not among these and goes on to the tests below.
  if (statusIs(b, "deleted", "returned")) return Action::Restore;
  if (bills::isSettlementRow(b)) return Action::SettlementReceipt;
  return Action::Edit;
}

int BillsTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || !prepared_ ? 0 : int(shown_.size());
}

int BillsTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QString BillsTableModel::money(double amount) const {
  return currency_ + moneyAmountText(amount);
}

QString BillsTableModel::shortLabel(const QString& label) {
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, label);
  int count = 0;
  // `cut` is the offset just past the eighth character, and the ninth is what proves the label too
  // long: "Abcdefghi" becomes "Abcdefgh...", while "Abcdefgh" stays whole.
  qsizetype cut = -1;
  while (graphemes.toNextBoundary() >= 0) {
    if (++count == 8) cut = graphemes.position();
    if (count > 8) return label.left(cut) + QStringLiteral("...");
  }
  return label;
}

// `at` is a place in the prepared rows, not a view row. The reference points into the hash, which
// a later insert may rearrange, so use it before asking for another row's cells.
const BillsTableModel::Cells& BillsTableModel::cellsOf(qsizetype at) const {
  // The cells hold words of the shown language: another language reads them anew.
  if (cellsLanguage_ != shown_texts::language()) {
    cells_.clear();
    cellsLanguage_ = shown_texts::language();
  }
  if (auto it = cells_.constFind(at); it != cells_.cend()) return *it;
  const OrderModel& bill = prepared_->rows[at];
  const QDate day = prepared_->day;
  const QString text = bill.specialInstructions.value_or(QString());
  Cells c;
  // Time and date both come from the local moment. A bill made at 20:00 UTC reads 01:30 on the
  // next day where clocks run five and a half hours ahead.
  const QDateTime local = bill.createdAt.toLocalTime();
  c.time = shown_dates::timeOfDay(local.time(), shown_texts::timesIn24Hours(shop24Hours_));
  // A placeholder ("Walk-in Customer") is the program's word, not a
  // customer's name: shown whole, in the shown language.
  const QString customer = billCustomerLabel(customers_, bill);
  c.customer = isPlaceholderName(customer) ? shownText(customer.trimmed()) : shortLabel(customer);
  c.date = shown_dates::billDay(local.date());
  c.offer = text.contains(order_tags::kInstantOffer);

  // `counted` and `summaries` are read at the same place as `rows`, so the three have to stay
  // aligned. A row not counted has its summary worked out here.
  const bills::BillPaymentSummary s = prepared_->counted[at]
                                          ? prepared_->summaries[at]
                                          : bills::orderPaymentSummary(bill, day, prepared_->lookups);
  // The status is tested before the money, so a cancelled, deleted or returned bill shows its word
  // and no amounts, even with something still due.
  if (statusIs(bill, "cancelled")) {
    c.amount = shownText(QStringLiteral("Cancelled"));
    c.amountTone = kRed;
  } else if (statusIs(bill, "deleted")) {
    c.amount = shownText(QStringLiteral("Deleted"));
    c.amountTone = kGrey;
  } else if (statusIs(bill, "returned")) {
    c.amount = shownText(QStringLiteral("Returned"));
    c.amountTone = kGrey;
  } else if (s.due > 0.01 && s.paid > 0.01) {
    c.amount = money(s.total);
    // Parts and tones pair up by place. The bullet belongs to the second part and so takes the
    // colour of the due sum.
    c.detail = {shownText(QStringLiteral("Paid: %1"), {money(s.paid)}),
                QStringLiteral(" • ") + shownText(QStringLiteral("Due: %1"), {money(s.due)})};
    c.detailTones = {kGreen, kOrange};
  } else if (s.due > 0.01) {
    c.amount = money(s.total);
    c.amountTone = kRed;
    c.detail = {shownText(QStringLiteral("Due: %1 (Unpaid)"), {money(s.due)})};
    c.detailTones = {kRed};
  } else {
    c.amount = money(s.total);
  }

  const QString mode = bills::displayPaymentMode(bill, day);
  c.mode = shownMode(mode);
  // The colour is chosen from `mode` and not from `c.mode`, because modeColour looks for the
  // untranslated words.
  c.modeTone = modeColour(mode);

  // For a settlement row this column tells how the credit stands. The mark of a full settlement
  // wins over any "DUE:" sum in the same text; from "DUE:120.50" the pattern captures "120.50".
  if (bills::isSettlementRow(bill)) {
    static const QRegularExpression dueRe(QStringLiteral("DUE:(\\d+(?:\\.\\d+)?)"));
    if (text.contains(bills::kSettlementFull)) {
      c.pickup = shownText(QStringLiteral("Settled"));
      c.pickupTone = kGreen;
    } else if (const auto m = dueRe.match(text); m.hasMatch()) {
      bool ok = false;
      const double due = m.captured(1).toDouble(&ok);
      c.pickup = shownText(QStringLiteral("Due: %1"), {money(ok ? due : 0)});
      c.pickupTone = kAmber;
    } else {
      c.pickup = shownText(QStringLiteral("Cleared"));
      c.pickupTone = kAmber;
    }
  } else if (text.contains(order_tags::kBalanceCleared)) {
    c.pickup = shownText(QStringLiteral("Cleared"));
    // The items are rebuilt last, so settlement and cleared rows skip that work. The tone stays
    // invalid here, which makes `data` treat a date as plain text and not as a badge. The date is
    // read without a test, so firstPickupLine has to return a line that has one.
    c.pickupTone = kGreen;
  } else if (const auto line = bills::firstPickupLine(bills::reconstructItems(bill, products_))) {
    c.pickup = shown_dates::billDay(line->pickupDate->date());
    if (line->pickupTime && !line->pickupTime->isEmpty()) c.pickup += QLatin1Char(' ') + *line->pickupTime;
  } else {
    c.pickup = QStringLiteral("-");
  }
  return *cells_.insert(at, std::move(c));
}

QVariant BillsTableModel::data(const QModelIndex& index, int role) const {
  // An index kept from before a shorter search can lie past the end.
  if (!index.isValid() || index.row() >= shown_.size()) return {};
  const qsizetype at = shown_[index.row()];
  const OrderModel& bill = prepared_->rows[at];
  const int col = index.column();

  if (col == Actions) {
    const Action a = action(index.row());
    switch (role) {
      case Qt::DisplayRole:
        return a == Action::Restore             ? QString::fromUtf8("\u21BA")
               : a == Action::SettlementReceipt ? QString::fromUtf8("\U0001F9FE")
                                                : QString::fromUtf8("\u270E");
      case Qt::ToolTipRole:
        return shownText(a == Action::Restore             ? QStringLiteral("Restore")
                         : a == Action::SettlementReceipt ? QStringLiteral("View Settlement Receipt")
                                                          : QStringLiteral("Edit"));
      case Qt::ForegroundRole:
        return a == Action::Edit ? kBlue : kGreen;
      // Other roles leave the switch and carry on below, which is how the offer's background
      // reaches this column too.
      default:
        break;
    }
  }

  // Cells that need no working out.
  if (role == Qt::DisplayRole) {
    if (col == Token) return bill.tokenNumber.value_or(QStringLiteral("-"));
    if (col == Number) return bill.orderNumber;
  }
  // Views also ask for fonts, alignment and size hints; turning those away here keeps them from
  // filling the cache.
  if (role != Qt::DisplayRole && role != Qt::ForegroundRole && role != Qt::BackgroundRole && role != BadgeRole &&
      role != DetailPartsRole && role != DetailColoursRole)
    return {};

  const Cells& c = cellsOf(at);
  switch (role) {
    case Qt::DisplayRole:
      switch (col) {
        case Time: return c.time;
        case Customer: return c.customer;
        // The delegate paints the part before the line break as the upper line and takes the lower
        // one from DetailPartsRole.
        case Amount: return c.detail.isEmpty() ? c.amount : c.amount + QLatin1Char('\n') + c.detail.join(QString());
        case Mode: return c.mode;
        case Date: return c.date;
        case Pickup: return c.pickup;
        default: return {};
      }
    case Qt::ForegroundRole:
      if (col == Amount && c.amountTone.isValid()) return c.amountTone;
      if (col == Mode) return c.modeTone;
      if (col == Pickup && c.pickupTone.isValid()) return c.pickupTone;
      return {};
    case Qt::BackgroundRole:
      // A total that matches the search is marked ahead of the offer's tint, which would otherwise
      // hide the find.
      if (col == Amount && !query_.isEmpty() && at < prepared_->totalTexts.size() &&
          prepared_->totalTexts[at].contains(query_))
        return kFoundBack;
      if (c.offer) return kOfferBack;
      return {};
    case BadgeRole:
      return (col == Mode) || (col == Pickup && c.pickupTone.isValid());
    case DetailPartsRole:
      return col == Amount ? QVariant(c.detail) : QVariant();
    case DetailColoursRole: {
      if (col != Amount) return {};
      QVariantList tones;
      for (const QColor& t : c.detailTones) tones << t;
      return tones;
    }
    default:
      return {};
  }
}

QVariant BillsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // The names follow the order of the Column enum; a section outside the list gives an empty text.
  static const QStringList names{QStringLiteral("Token No"), QStringLiteral("Bill No"), QStringLiteral("Time"),
                                 QStringLiteral("Customer"), QStringLiteral("Amount"),  QStringLiteral("Mode"),
                                 QStringLiteral("Date"),     QStringLiteral("Pickup"),  QStringLiteral("Actions")};
  return shownText(names.value(section));
}

void BillsCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const bool badge = index.data(BillsTableModel::BadgeRole).toBool();
  const QStringList detail = index.data(BillsTableModel::DetailPartsRole).toStringList();
  if (!badge && detail.isEmpty()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  // The base class is not called for these cells, so their background has to be filled here.
  if (const QVariant back = index.data(Qt::BackgroundRole); back.canConvert<QColor>())
    painter->fillRect(option.rect, back.value<QColor>());
  const QRect area = option.rect.adjusted(8, 2, -8, -2);
  const QVariant fg = index.data(Qt::ForegroundRole);
  const QColor tone = fg.canConvert<QColor>() ? fg.value<QColor>() : option.palette.color(QPalette::Text);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (badge) {
    const QString text = index.data(Qt::DisplayRole).toString();
    QFont f = option.font;
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    painter->setFont(f);
    const QFontMetrics fm(f);
    // The 12 pixels are the pill's side padding, 6 on each side, so the longest text still leaves
    // the pill inside the cell.
    const QString shown = fm.elidedText(text, Qt::ElideRight, area.width() - 12);
    QRect pill(0, 0, fm.horizontalAdvance(shown) + 12, fm.height() + 4);
    pill.moveTopLeft(QPoint(area.left(), area.center().y() - pill.height() / 2));
    QColor back = tone;
    back.setAlpha(30);
    painter->setPen(Qt::NoPen);
    painter->setBrush(back);
    painter->drawRoundedRect(pill, 6, 6);
    painter->setPen(tone);
    painter->drawText(pill, Qt::AlignCenter, shown);
  } else {
    // The amount above, its paid and due parts below in a smaller type.
    const QString main = index.data(Qt::DisplayRole).toString().section(QLatin1Char('\n'), 0, 0);
    const QVariantList tones = index.data(BillsTableModel::DetailColoursRole).toList();
    const QFontMetrics big(option.font);
    QFont small = option.font;
    // A font set in pixels reports a point size of -1, so its pixel size is scaled instead: 20
    // gives 16, and 9 would give 7 but is held at 8.
    if (option.font.pointSizeF() > 0)
      small.setPointSizeF(option.font.pointSizeF() * 0.8);
    else
      small.setPixelSize(std::max(8, option.font.pixelSize() * 4 / 5));
    const QFontMetrics fm(small);
    // The two lines are centred as one block, so half of their joint height lies above the middle.
    const int top = area.center().y() - (big.height() + fm.height()) / 2;
    painter->setFont(option.font);
    painter->setPen(tone);
    painter->drawText(QRect(area.left(), top, area.width(), big.height()), Qt::AlignLeft | Qt::AlignVCenter, main);
    painter->setFont(small);
    int x = area.left();
    for (int i = 0; i < detail.size(); ++i) {
      painter->setPen(i < tones.size() ? tones[i].value<QColor>() : tone);
      const int w = fm.horizontalAdvance(detail[i]);
      painter->drawText(QRect(x, top + big.height(), w + 1, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, detail[i]);
      x += w;
    }
  }
  painter->restore();
}

}  // namespace tallimor
