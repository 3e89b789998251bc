/*
 * Feeds the ALL CUSTOMERS table and narrows it by typed text and by a set of phones. setCustomers
 * prepares a lower-case name and the phone's digits beside each customer, and data hands them out
 * under two extra roles. CustomersFilter reads those roles for each row it tests, so nothing is
 * prepared again per keystroke. A setter given what it already holds returns early, sparing the
 * view a reset or a new filter pass.
 */
#include "features/customers/screens/customers_table_model.h"

#include "features/customers/logic/customer_messages.h"

#include <QColor>
#include <QFont>

namespace tallimor {

// Spaces, plus signs and dashes fall away first, so "+91 98765 43210" becomes twelve digits and
// then 9876543210. A shorter number comes back whole, and a text without digits gives an empty
// string.
QString customerPhoneDigits(const QString& phone) {
  QString out;
  out.reserve(phone.size());
  for (const QChar c : phone)
    if (c.isDigit()) out += c;
  return out.size() > 10 ? out.right(10) : out;
}

// names_ and digits_ run parallel to customers_ and must be rebuilt inside the reset, because the
// filter may read them as soon as it ends. The digits are kept in full here, not cut to ten, so a
// typed country code can still match.
void CustomersTableModel::setCustomers(const QList<Customer>& customers) {
  if (customers == customers_) return;
  beginResetModel();
  customers_ = customers;
  names_.clear();
  digits_.clear();
  names_.reserve(customers_.size());
  digits_.reserve(customers_.size());
  for (const Customer& c : customers_) {
    names_ << c.fullName.toLower();
    QString all;
    for (const QChar ch : c.mobileNumber)
      if (ch.isDigit()) all += ch;
    digits_ << all;
  }
  endResetModel();
}

void CustomersTableModel::setSent(const QSet<QString>& sent) {
  if (sent == sent_) return;
  sent_ = sent;
  // With no customers the last row would be -1, so no signal is sent.
  if (!customers_.isEmpty()) emit dataChanged(index(0, Share), index(int(customers_.size()) - 1, Share));
}

int CustomersTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(customers_.size()); }

int CustomersTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant CustomersTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::TextAlignmentRole) return section >= Location ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  switch (section) {
    case Name: return QStringLiteral("Name");
    case Contact: return QStringLiteral("Contact");
    case Message: return QStringLiteral("Message");
    case Share: return QStringLiteral("Share");
    case Edit: return QStringLiteral("Action");
    default: return QString();
  }
}

QVariant CustomersTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= customers_.size()) return {};
  const int row = index.row();
  const Customer& c = customers_.at(row);
  // The search roles are answered before the column is looked at, so the filter can ask through
  // column 0.
  if (role == kSearchName) return names_.at(row);
  if (role == kSearchDigits) return digits_.at(row);
  const bool sent = index.column() == Share && sent_.contains(customer_messages::greetingMark(c.mobileNumber));
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      // The ids go on a second line: idNo 12 and code A7 give "ID: 12 • RFID/QR: A7" under the
      // name.
      case Name: {
        const QString name = c.fullName.isEmpty() ? QStringLiteral("Customer") : c.fullName;
        QStringList ids;
        if (!c.idNo.isEmpty()) ids << QStringLiteral("ID: ") + c.idNo;
        if (!c.rfidQrCode.isEmpty()) ids << QStringLiteral("RFID/QR: ") + c.rfidQrCode;
        return ids.isEmpty() ? name : name + QLatin1Char('\n') + ids.join(QString::fromUtf8(" \u2022 "));
      }
      case Contact: return c.mobileNumber;
      case Message: return c.message.isEmpty() ? QStringLiteral("-") : c.message;
      case Share: return sent ? QString::fromUtf8("\u2713 Sent") : QString::fromUtf8("\u27A4 Send");
      case Location: return c.locationUrl.isEmpty() ? QString() : QString::fromUtf8("\U0001F4CD");
      case Edit: return QString::fromUtf8("\u270E");
      case Delete: return QString::fromUtf8("\U0001F5D1");
    }
    return {};
  }
  if (role == Qt::ForegroundRole) {
    switch (index.column()) {
      case Message:
        if (c.message.isEmpty()) return QColor(0x9E, 0x9E, 0x9E);
        return {};
      case Share: return sent ? QColor(0xE5, 0x39, 0x35) : QColor(0x1E, 0x88, 0xE5);
      case Location:
      case Delete: return QColor(0xE5, 0x39, 0x35);
      case Edit: return QColor(0x1E, 0x88, 0xE5);
    }
    return {};
  }
  if (role == Qt::ToolTipRole && index.column() == Location && !c.locationUrl.isEmpty())
    return QStringLiteral("Open in Google Maps");
  if (role == Qt::FontRole && index.column() == Name) {
    QFont f;
    f.setWeight(QFont::DemiBold);
    return f;
  }
  return {};
}

void CustomersFilter::setText(const QString& text) {
  const QString name = text.trimmed().toLower();
  // Digits are looked for in the phones only when the text is a number
  // ("98765 43210", "+91 98..."): a name with a digit in it stays a name.
  QString digits;
  for (const QChar c : name) {
    if (c.isDigit()) digits += c;
    else if (c.isLetter()) {
      // One letter anywhere drops the digits gathered so far: "2 ravi" searches names only, while
      // "98765 43210" also searches phones for 9876543210.
      digits.clear();
      break;
    }
  }
  if (name == name_ && digits == digits_) return;
  name_ = name;
  digits_ = digits;
  invalidateRowsFilter();
}

// An empty set differs from no set: it lets no row through, while nullopt lifts the phone test.
void CustomersFilter::setPhones(std::optional<QSet<QString>> phones) {
  if (phones == phones_) return;
  phones_ = std::move(phones);
  invalidateRowsFilter();
}

bool CustomersFilter::filterAcceptsRow(int row, const QModelIndex& parent) const {
  const QModelIndex at = sourceModel()->index(row, 0, parent);
  if (phones_) {
    // The set holds at most ten digits per phone, so the row's full digits are cut the same way
    // before the lookup. A customer without digits never passes while a set is in force.
    const QString digits = at.data(CustomersTableModel::kSearchDigits).toString();
    if (digits.isEmpty() || !phones_->contains(digits.size() > 10 ? digits.right(10) : digits)) return false;
  }
  if (name_.isEmpty()) return true;
  if (at.data(CustomersTableModel::kSearchName).toString().contains(name_)) return true;
  // Every string contains the empty string, so without the first test a plain name search would
  // keep all rows.
  return !digits_.isEmpty() && at.data(CustomersTableModel::kSearchDigits).toString().contains(digits_);
}

}  // namespace tallimor
