#pragma once

#include "core/models/country_preset_model.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace tallimor {

class ProviderContainer;

// The preset the country list highlights when it opens: the stored country
// code, else the loaded shop profile's country, else India.
QString initialCountryCode(ProviderContainer& ref);

// Applies a country in one step: the five `selected_` preferences, then the
// general settings (currency, date format) and the process-wide currency
// symbol, then the business settings (tax text and switch), and, when a shop
// is signed in, the shop profile (sent in the background). Each step waits for
// the one before; the first that fails ends it with its error text.
QCoro::Task<std::optional<QString>> applyCountrySelection(ProviderContainer& ref, CountryPresetModel preset);

}  // namespace tallimor
