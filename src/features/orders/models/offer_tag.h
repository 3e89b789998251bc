#pragma once

#include <QString>
#include <optional>

namespace tallimor::order_tags {

// The name of the offer a bill was sold under, kept with the bill so that a
// reprint labels the discount as the paper of the sale did.
inline const QString kOffer = QStringLiteral("OFFER:");

// The tag for `name`; empty for no name. A "|" would end the tag early.
inline QString offerTag(const std::optional<QString>& name) {
  const QString n = name.value_or(QString()).trimmed();
  return n.isEmpty() ? QString() : kOffer + QString(n).replace(QLatin1Char('|'), QLatin1Char('/'));
}

// The offer's name in a bill's tag text; none when it has none.
inline std::optional<QString> offerNameIn(const QString& text) {
  for (const QString& part : text.split(QLatin1Char('|'))) {
    const QString segment = part.trimmed();
    if (segment.startsWith(kOffer) && segment.size() > kOffer.size()) return segment.mid(kOffer.size()).trimmed();
  }
  return std::nullopt;
}

}  // namespace tallimor::order_tags
