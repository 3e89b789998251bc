#pragma once

#include "core/utils/string_similarity.h"
#include "features/counter/models/cart_item.h"
#include "features/products/models/product.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace tallimor {

// What one processing run of a spoken order produced. The sheet tells a new
// run from an old one by the record's identity, so runs hand out shared
// pointers rather than values.
struct ParsedVoiceOrder {
  QString cakeText;
  std::optional<QDateTime> deliveryDate;
  std::optional<QString> deliveryTime;
  std::optional<double> designingCharge;  // never 0
  std::optional<Product> matchedProduct;

  // Anything to write onto the line after it was added.
  bool hasDetails() const;
};

struct VoiceOrderState {
  bool isListening = false;
  QString recognizedText;
  bool isProcessing = false;
  std::shared_ptr<const ParsedVoiceOrder> result;
  QString error;
};

// The instruction sent to the language model around the recognised words;
// the year is the one assumed for dates spoken without one.
QString voiceOrderPrompt(const QString& recognizedText, int currentYear);

// The text from the first "{" through the last "}", or the whole text when
// there is no such pair: models like to wrap their JSON in prose or fences.
QString cutOutJsonObject(const QString& answer);

// A score at or above this keeps the best product.
inline constexpr double kVoiceMatchThreshold = 0.25;
inline constexpr double kVoiceContainmentBonus = 0.4;

// The catalogue prepared for matching: lower-case names and their bigrams
// worked out once per product list, not once per spoken order.
class VoiceProductIndex {
 public:
  explicit VoiceProductIndex(QList<Product> products);

  // The best product for the spoken name and weight, or none under the
  // threshold. Equal scores keep the product listed first.
  std::optional<Product> match(const QString& productName, const QString& weight) const;

  const QList<Product>& products() const { return products_; }

 private:
  QList<Product> products_;
  std::vector<QString> lowerNames_;
  std::vector<Bigrams> bigrams_;
};

// Reads the model's answer text into a result, matching against the index.
// On failure answers the error's text (without the "Failed: " the sheet adds).
struct VoiceParseOutcome {
  std::shared_ptr<const ParsedVoiceOrder> order;
  QString error;
};
VoiceParseOutcome parseVoiceOrderAnswer(const QString& answer, const VoiceProductIndex& index);

// Cake wording as it may go on a line and a kitchen ticket: no control
// characters, at most 200 characters.
QString cleanCakeText(const QString& text);

// The cart line for a product picked by voice: as a scan bills it, full price
// with the offer percentage in itemOffer rather than a reduced price.
CartItem voiceOrderLine(const Product& product);

}  // namespace tallimor
