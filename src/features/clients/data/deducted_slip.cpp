/*
 * Lays out the clients' standing product lines as a receipt slip and encodes it as printer bytes.
 * build() writes the heading, the column titles and then each client, taking the text of every
 * product from productLines(), which has already padded it to the column count. The width, heading
 * texts and filtered clients come in as arguments, so build() prints whatever list it is given and
 * does not itself drop hidden clients.
 */
#include "features/clients/data/deducted_slip.h"

#include "core/providers/receipt_settings_provider.h"
#include "core/providers/shop_profile_provider.h"
#include "features/receipts/logic/esc_pos_encoder.h"

#include <algorithm>

namespace tallimor::deducted_slip {

int columnsFor(const QString& paperWidth) {
  if (paperWidth == QLatin1String("58mm")) return 32;
  if (paperWidth == QLatin1String("76.2mm")) return 42;
  return 46;
}

QString shopName(const ReceiptSettingsModel& receipt, const std::optional<ShopProfileModel>& profile) {
  const QString business = receipt.businessName;
  // The placeholder name and a blank name both count as no name. Trimming serves only the test;
  // the name is returned as stored.
  if (business != QLatin1String("No Shop Selected") && !business.trimmed().isEmpty()) return business;
  if (profile && !profile->name.isEmpty()) return profile->name;
  return kFallbackName;
}

QString shopPhone(const ReceiptSettingsModel& receipt, const std::optional<ShopProfileModel>& profile) {
  if (receipt.showPhone && !receipt.phoneNumber.isEmpty()) return receipt.phoneNumber;
  if (profile && !profile->phone.isEmpty()) return profile->phone;
  return kFallbackPhone;
}

QList<ClientItem> printable(const QList<ClientItem>& clients, const QList<qint64>& hidden) {
  QList<ClientItem> out;
  for (const ClientItem& c : clients)
    if (!hidden.contains(c.id) && !c.products.isEmpty()) out << c;
  return out;
}

QStringList productLines(const ClientDeductedProduct& line, int n, int columns) {
  const QString prefix = QStringLiteral("  ") + QString::number(n) + QStringLiteral(". ");
  const QString q = line.displayQuantity();
  // One column stays free before the quantity. On 32 columns "  1. " takes 5 and "200" takes 3,
  // which leaves 23 for the name.
  const int room = std::max(1, int(columns - prefix.size() - q.size() - 1));
  auto withQty = [&](const QString& left) {
    return left + QString(std::max(1, int(columns - left.size() - q.size())), QLatin1Char(' ')) + q;
  };
  const QString& name = line.productName;
  if (name.size() <= room) return {withQty(prefix + name)};
  // Broken between words: only a word longer than the room is cut.
  const QString first = wrapTextNative(name, room).value(0);
  QStringList out{withQty(prefix + first)};
  const QString indent(5, QLatin1Char(' '));
  // Lines after the first carry no quantity, so the rest of the name is wrapped afresh to a wider
  // room: 27 instead of 23 on 32 columns.
  for (const QString& l : wrapTextNative(name.mid(first.size()).trimmed(), std::max(1, columns - int(indent.size()))))
    out << indent + l;
  return out;
}

QByteArray build(const QList<ClientItem>& clients, const QString& name, const QString& phone, int columns) {
  EscPosEncoder e(columns);
  const QString rule(columns, QLatin1Char('-'));
  e.reset();
  e.text(name, print_styles::boldCentred);
  e.text(phone, print_styles::plainCentred);
  e.text(rule, print_styles::plainCentred);
  // The two titles take 14 and 3 characters, hence 17: on 32 columns 15 blanks put the end of
  // "Qty" at the last column.
  e.text(QStringLiteral("S.No   Product") + QString(std::max(1, columns - 17), QLatin1Char(' ')) + QStringLiteral("Qty"),
         print_styles::bold);
  e.text(rule, print_styles::plainCentred);
  for (qsizetype i = 0; i < clients.size(); ++i) {
    const ClientItem& c = clients.at(i);
    e.text(c.name, print_styles::bold);
    for (qsizetype n = 0; n < c.products.size(); ++n)
      for (const QString& l : productLines(c.products.at(n), int(n + 1), columns)) e.text(l, print_styles::plain);
    if (i + 1 < clients.size()) e.text(QStringLiteral("- ").repeated(columns / 2), print_styles::plainCentred);
  }
  e.feed(2);
  e.cut();
  return e.bytes();
}

}  // namespace tallimor::deducted_slip
