/*
 * Supplies a fixed table of country defaults, such as currency, tax, phone prefix, date format and
 * time zone, and looks entries up in it. The table is built once, on first use, and shared by all
 * lookups, which hand out references into it or, for a text search, copies. An exact lookup that
 * finds nothing answers with the first entry, so the order of the table matters. The flag of each
 * entry is not stored as text but computed from its two-letter code.
 */
#include "core/models/country_preset_model.h"

namespace tallimor {

namespace {

// The many neighbouring text parameters share one type, so swapping two of them still compiles;
// check new rows against this order.
CountryPresetModel row(const char* country, const char* code, const char* symbol, const char* currencyCode,
                       const char* currencyName, const char* taxName, double rate, const char* taxDisplay,
                       const char* taxLabel, const char* prefix, const char* dateFormat, const char* timezone,
                       bool gst, int decimals) {
  CountryPresetModel m;
  m.country = QString::fromUtf8(country);
  m.code = QString::fromUtf8(code);
  // Reads m.code, so the code has to be set first.
  m.flag = CountryPresetModel::flagOf(m.code);
  m.currencySymbol = QString::fromUtf8(symbol);
  m.currencyCode = QString::fromUtf8(currencyCode);
  m.currencyName = QString::fromUtf8(currencyName);
  m.taxName = QString::fromUtf8(taxName);
  // The rate is in percent, 18 for 18%. The text in taxDisplay repeats it and is not derived from
  // it, so both change together.
  m.taxRate = rate;
  m.taxDisplay = QString::fromUtf8(taxDisplay);
  m.taxLabel = QString::fromUtf8(taxLabel);
  m.phonePrefix = QString::fromUtf8(prefix);
  m.dateFormat = QString::fromUtf8(dateFormat);
  m.timezone = QString::fromUtf8(timezone);
  m.enableGst = gst;
  m.decimalPlaces = decimals;
  return m;
}

// India must stay first, as it is the answer for an unknown country. Most rows have two decimal
// places; Kuwait, Oman and Bahrain have three and Indonesia none. Qatar and Kuwait have rate 0,
// "-" as display text and the tax switch off.
QList<CountryPresetModel> buildPresets() {
  const char* d = "dd-MM-yy";
  return {
      row("India", "IN", "₹", "INR", "Indian Rupee", "GST", 18, "GST (18%)", "GSTIN", "+91", d, "Asia/Kolkata", true, 2),
      row("United Arab Emirates", "AE", "AED", "AED", "UAE Dirham", "VAT", 5, "VAT (5%)", "TRN", "+971", d,
          "Asia/Dubai", true, 2),
      row("Saudi Arabia", "SA", "SR", "SAR", "Saudi Riyal", "VAT", 15, "VAT (15%)", "TRN / الرقم الضريبي", "+966", d,
          "Asia/Riyadh", true, 2),
      row("United States", "US", "$", "USD", "US Dollar", "Sales Tax", 8, "Sales Tax (8%)", "Tax ID / EIN", "+1",
          "MM-dd-yyyy", "America/New_York", true, 2),
      row("United Kingdom", "GB", "£", "GBP", "British Pound", "VAT", 20, "VAT (20%)", "VAT Reg No", "+44", d,
          "Europe/London", true, 2),
      row("Singapore", "SG", "S$", "SGD", "Singapore Dollar", "GST", 9, "GST (9%)", "GST Reg No", "+65", d,
          "Asia/Singapore", true, 2),
      row("Australia", "AU", "A$", "AUD", "Australian Dollar", "GST", 10, "GST (10%)", "ABN", "+61", d,
          "Australia/Sydney", true, 2),
      row("Canada", "CA", "C$", "CAD", "Canadian Dollar", "GST", 5, "GST (5%)", "BN / Business No", "+1", d,
          "America/Toronto", true, 2),
      row("Qatar", "QA", "QR", "QAR", "Qatari Riyal", "Tax", 0, "-", "TIN", "+974", d, "Asia/Qatar", false, 2),
      row("Kuwait", "KW", "KD", "KWD", "Kuwaiti Dinar", "Tax", 0, "-", "Tax ID", "+965", d, "Asia/Kuwait", false, 3),
      row("Oman", "OM", "OMR", "OMR", "Omani Rial", "VAT", 5, "VAT (5%)", "TRN", "+968", d, "Asia/Muscat", true, 3),
      row("Bahrain", "BH", "BD", "BHD", "Bahraini Dinar", "VAT", 10, "VAT (10%)", "TRN", "+973", d, "Asia/Bahrain",
          true, 3),
      row("Malaysia", "MY", "RM", "MYR", "Malaysian Ringgit", "SST", 6, "SST (6%)", "SST Reg No", "+60", d,
          "Asia/Kuala_Lumpur", true, 2),
      row("Germany", "DE", "€", "EUR", "Euro", "VAT", 19, "VAT (19%)", "Ust-ID", "+49", d, "Europe/Berlin", true, 2),
      row("France", "FR", "€", "EUR", "Euro", "VAT", 20, "VAT (20%)", "TVA No", "+33", d, "Europe/Paris", true, 2),
      row("Philippines", "PH", "₱", "PHP", "Philippine Peso", "VAT", 12, "VAT (12%)", "TIN", "+63", d, "Asia/Manila",
          true, 2),
      row("Indonesia", "ID", "Rp", "IDR", "Indonesian Rupiah", "PPN", 11, "PPN (11%)", "NPWP", "+62", d,
          "Asia/Jakarta", true, 0),
      row("Sri Lanka", "LK", "Rs", "LKR", "Sri Lankan Rupee", "VAT", 18, "VAT (18%)", "TIN", "+94", d, "Asia/Colombo",
          true, 2),
      row("Bangladesh", "BD", "৳", "BDT", "Bangladeshi Taka", "VAT", 15, "VAT (15%)", "BIN", "+880", d, "Asia/Dhaka",
          true, 2),
      row("Nepal", "NP", "रू", "NPR", "Nepalese Rupee", "VAT", 13, "VAT (13%)", "PAN", "+977", d, "Asia/Kathmandu",
          true, 2),
      row("New Zealand", "NZ", "NZ$", "NZD", "New Zealand Dollar", "GST", 15, "GST (15%)", "GST No", "+64", d,
          "Pacific/Auckland", true, 2),
      row("South Africa", "ZA", "R", "ZAR", "South African Rand", "VAT", 15, "VAT (15%)", "VAT No", "+27", d,
          "Africa/Johannesburg", true, 2),
  };
}

// The member pointer selects which field is compared, so name and code share one loop. The whole
// text must match apart from case: "in" finds India by code, but " US" with its space finds
// nothing.
const CountryPresetModel& findBy(QString CountryPresetModel::*field, const QString& key) {
  const auto& all = CountryPresetModel::presets();
  for (const auto& p : all)
    if ((p.*field).compare(key, Qt::CaseInsensitive) == 0) return p;
  // An unknown or empty key gives India, and the caller cannot tell this from a real match.
  return all.first();
}

}  // namespace

const QList<CountryPresetModel>& CountryPresetModel::presets() {
  // The list is never changed after this, so references into it stay valid while the program runs.
  static const QList<CountryPresetModel> all = buildPresets();
  return all;
}

const CountryPresetModel& CountryPresetModel::findByName(const QString& name) {
  return findBy(&CountryPresetModel::country, name);
}

const CountryPresetModel& CountryPresetModel::findByCode(const QString& code) {
  return findBy(&CountryPresetModel::code, code);
}

QString CountryPresetModel::flagOf(const QString& code) {
  QString flag;
  for (const QChar c : code.toUpper()) {
    // One character outside A to Z makes the whole flag empty. An empty code gives an empty flag
    // as well.
    if (c < QLatin1Char('A') || c > QLatin1Char('Z')) return {};
    const char32_t indicator = 0x1F1E6 + char32_t(c.unicode() - 'A');
    // These code points do not fit in one QChar, so each letter adds two UTF-16 units and a
    // two-letter code gives a flag of size 4.
    flag += QString::fromUcs4(&indicator, 1);
  }
  return flag;
}

QList<CountryPresetModel> CountryPresetModel::search(const QString& text) {
  const QString q = text.trimmed().toLower();
  // Blank input lists every country instead of none.
  if (q.isEmpty()) return presets();
  QList<CountryPresetModel> found;
  for (const auto& p : presets()) {
    // Matches any part of a field, and results keep the table's order without ranking: "bd" gives
    // Bahrain by its symbol, then Bangladesh by its code. "+1" finds the United States and Canada,
    // while "1" also finds +91, +971 and +61.
    if (p.country.toLower().contains(q) || p.code.toLower().contains(q) || p.currencyCode.toLower().contains(q) ||
        p.currencySymbol.toLower().contains(q) || p.phonePrefix.contains(q) || p.taxName.toLower().contains(q))
      found << p;
  }
  return found;
}

}  // namespace tallimor
