#pragma once

#include "features/products/models/category.h"

#include <QList>
#include <QString>
#include <optional>

// Products of the daily-products category are billed in a morning or an
// evening section; their lines carry the section in their name ("Bun
// (Evening)"), their id ("Bun__Evening") and their session field.
namespace tallimor::daily {

inline const QString kMorning = QStringLiteral("Morning");
inline const QString kEvening = QStringLiteral("Evening");

// "Evening" from 13:00 local time on, else "Morning".
QString getAutoSuggestedDailySession();
// The name without its "(Morning)"/"(Evening)" marks and a trailing price.
QString getBaseItemName(const QString& name);
// A trailing price such as " ₹450" or " $ 12.50" taken off, then trimmed.
QString stripTrailingPrice(const QString& name);
QString formatDailyProductName(const QString& name, const QString& session);
QString formatDailyProductId(const QString& name, const QString& session);
// True when the id or name denotes the daily-products category.
bool isDailyProductCategory(const std::optional<QString>& categoryIdOrName, const QList<Category>& categories);

}  // namespace tallimor::daily
