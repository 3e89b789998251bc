/*
 * Splits product names from their session marks and prices, and builds the marked names and ids
 * from what remains. Both formatters go through getBaseItemName, so a name already marked gets no
 * second mark.
 */
#include "features/counter/utils/daily_product_helper.h"

#include "core/platform/clock.h"

#include <QRegularExpression>

namespace tallimor::daily {
namespace {

const QRegularExpression& sessionMark() {
  static const QRegularExpression re(QStringLiteral("\\s*\\((?:Morning|Evening)\\)"),
                                     QRegularExpression::CaseInsensitiveOption);
  return re;
}

const QRegularExpression& trailingPrice() {
  // Anchored to the end and needing a blank before the sign, so a price in mid-name stays.
  static const QRegularExpression re(QStringLiteral("\\s+[$₹€£¥]\\s*\\d+(?:\\.\\d+)?$"));
  return re;
}

}  // namespace

QString getAutoSuggestedDailySession() { return Clock::instance().now().time().hour() >= 13 ? kEvening : kMorning; }

QString stripTrailingPrice(const QString& name) { return QString(name).remove(trailingPrice()).trimmed(); }

// Marks go first: in "Bun ₹20 (Evening)" the price reaches the end, where its pattern looks, only
// once the mark is gone.
QString getBaseItemName(const QString& name) { return stripTrailingPrice(QString(name).remove(sessionMark())); }

QString formatDailyProductName(const QString& name, const QString& session) {
  return getBaseItemName(name) + QStringLiteral(" (") + session + QLatin1Char(')');
}

QString formatDailyProductId(const QString& name, const QString& session) {
  return getBaseItemName(name) + QStringLiteral("__") + session;
}

bool isDailyProductCategory(const std::optional<QString>& categoryIdOrName, const QList<Category>& categories) {
  if (!categoryIdOrName || categoryIdOrName->trimmed().isEmpty()) return false;
  QString text = categoryIdOrName->trimmed();
  for (const Category& c : categories) {
    // Text equal to a category's id gives way to that category's name; other text is itself taken
    // as the name.
    if (QString::number(c.id) == text) {
      text = c.name.trimmed();
      break;
    }
  }
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  text = text.toLower().replace(blanks, QStringLiteral(" "));
  return text == QLatin1String("daily product") || text == QLatin1String("daily products");
}

}  // namespace tallimor::daily
