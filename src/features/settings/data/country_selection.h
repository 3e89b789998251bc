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

struct CountryApplyResult {
  std::optional<QString> error;    // not read yet, or not kept on this computer
  std::optional<QString> refused;  // "<record> not saved: <the back end's words>"
};

// The same for a shop's till whose owner waits on the list: refused while the
// shop's settings are not read; the general and business settings, then (when
// signed in) the shop profile, each sent and answered in turn; one refused for
// good stops it there (the refused record is the shop's copy again, nothing of
// it listed on "Not delivered") and the country is not taken. Otherwise (taken
// or waiting to be sent) the country is stored.
QCoro::Task<CountryApplyResult> applyCountrySelectionWhileWaited(ProviderContainer& ref, CountryPresetModel preset);

}  // namespace tallimor
