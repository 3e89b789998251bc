/*
 * Feeds the wallet holders to a table view cell by cell and narrows its rows to a typed text.
 * setHolders() swaps in a new list and builds one search string per holder beside it. data() hands
 * that string out under kSearchText, and the filter reads it through its source model to decide on
 * a row. Both lists share row numbers, so they have to be filled together inside one model reset.
 */
#include "features/wallet/screens/wallet_holders_model.h"

#include "core/utils/shown_dates.h"
#include "core/widgets/shown_texts.h"
#include "features/wallet/models/wallet_texts.h"

#include <QBrush>
#include <QColor>
#include <QFont>

namespace tallimor {

void WalletHoldersModel::setHolders(const QList<WalletCustomer>& holders) {
  if (holders == holders_) return;
  beginResetModel();
  holders_ = holders;
  search_.clear();
  search_.reserve(holders_.size());
  // The newline keeps the fields apart: name "Ann" and phone "98" give "ann", a break, then "98",
  // so typing "n98" finds nothing across the join. Lower-casing once here spares the filter that
  // work on every keystroke.
  for (const WalletCustomer& w : holders_)
    search_ << (w.customerName + QLatin1Char('\n') + w.customerPhone + QLatin1Char('\n') + w.idNo).toLower();
  endResetModel();
}

int WalletHoldersModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(holders_.size()); }

int WalletHoldersModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant WalletHoldersModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case IdNo: return shownText(QStringLiteral("ID / ROLL NO"));
    case Name: return shownText(QStringLiteral("CUSTOMER NAME"));
    case Phone: return shownText(QStringLiteral("CONTACT PHONE"));
    case Balance: return shownText(QStringLiteral("AVAILABLE BAL"));
    case Last: return shownText(QStringLiteral("LAST TRANSACTION"));
    case Qr: return shownText(QStringLiteral("ACTIONS"));
    default: return QString();
  }
}

QVariant WalletHoldersModel::data(const QModelIndex& index, int role) const {
  // search_ has as many entries as holders_, so this one bound covers the lookup of the search
  // string as well.
  if (!index.isValid() || index.row() >= holders_.size()) return {};
  const WalletCustomer& w = holders_.at(index.row());
  if (role == kSearchText) return search_.at(index.row());
  const int column = index.column();
  if (role == Qt::DisplayRole) {
    switch (column) {
      case IdNo: return w.idNo.isEmpty() ? shownText(QStringLiteral("N/A")) : w.idNo;
      case Name: return w.customerName.isEmpty() ? shownText(QStringLiteral("Unknown")) : w.customerName;
      case Phone: return w.customerPhone.isEmpty() ? QStringLiteral("-") : QString::fromUtf8("\u260E ") + w.customerPhone;
      case Balance: return balanceText(w);
      case Last:
        // With a time the cell has two lines, the text and its moment; without one only the text
        // is shown, so walletTime() is not asked about an absent value.
        return w.lastTransactionAt ? lastTransactionText(w) + QLatin1Char('\n') +
                                         shown_dates::shortMoment(walletTime(*w.lastTransactionAt))
                                   : shownText(lastTransactionText(w));
      case Qr: return QStringLiteral("\u25A3");
      // The mark shows the state the card is in now, while the tooltip also tells what a click
      // will do.
      case Freeze: return w.isFrozen ? QString::fromUtf8("\U0001F512") : QString::fromUtf8("\U0001F513");
      case History: return QStringLiteral("\u2630");
      case Refill: return shownText(QStringLiteral("Refill"));
    }
    return {};
  }
  if (role == Qt::ToolTipRole) {
    switch (column) {
      case Name: return w.customerName;
      case Qr: return shownText(QStringLiteral("Student Recharge QR Code"));
      case Freeze: return w.isFrozen ? shownText(QStringLiteral("Card FROZEN (Click to Unlock)")) : shownText(QStringLiteral("Active (Click to Freeze Card)"));
      case History: return shownText(QStringLiteral("Passbook and History"));
      case Refill: return shownText(QStringLiteral("Refill this wallet"));
    }
    return {};
  }
  if (role == Qt::ForegroundRole) {
    switch (column) {
      case IdNo: return QColor(0x5e, 0x35, 0xb1);
      case Balance: return QColor(0x2e, 0x7d, 0x32);
      case Last:
        // Grey when there is no last amount, whatever the type says; then red for a purchase and
        // green for any other type, a missing one included.
        if (!w.lastTransactionAmount) return QColor(0x9e, 0x9e, 0x9e);
        if (w.lastTransactionType.value_or(QString()) == QLatin1String("PURCHASE")) return QColor(0xc6, 0x28, 0x28);
        return QColor(0x2e, 0x7d, 0x32);
      case Freeze: return w.isFrozen ? QColor(0xc6, 0x28, 0x28) : QColor(0x9e, 0x9e, 0x9e);
      case Qr:
      case History: return QColor(0x45, 0x5a, 0x64);
      case Refill: return QColor(0x5e, 0x35, 0xb1);
    }
    return {};
  }
  if (role == Qt::FontRole && (column == Name || column == Balance || column == Last || column == Refill)) {
    QFont f;
    f.setBold(true);
    return f;
  }
  return {};
}

void WalletHoldersFilter::setText(const QString& text) {
  // An unchanged text returns here, so a refresh that sets the same filter again does not run it
  // over every row.
  if (text == text_) return;
  text_ = text;
  invalidateRowsFilter();
}

bool WalletHoldersFilter::filterAcceptsRow(int row, const QModelIndex& parent) const {
  if (text_.isEmpty()) return true;
  // contains() minds upper and lower case, which is why both the stored string and the typed text
  // have to be lower-case.
  return sourceModel()->index(row, 0, parent).data(WalletHoldersModel::kSearchText).toString().contains(text_);
}

}  // namespace tallimor
