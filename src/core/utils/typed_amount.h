#pragma once

#include <QString>
#include <QValidator>
#include <optional>

namespace tallimor {

// What an amount typed by a person may look like.
struct AmountLimits {
  int maxWholeDigits = 10;
  int maxDecimals = 2;
};

// An amount read from a field: empty, a number of cents, or refused with a
// sentence that names the field.
struct TypedAmount {
  bool empty = false;
  std::optional<double> number;  // set when the text is an amount
  std::optional<qint64> cents;   // set too when it allows at most 2 decimals
  QString error;                 // set when it is refused

  bool ok() const { return number.has_value(); }
  // The amount, 0 when empty or refused: for figures shown while typing.
  double value() const { return cents ? double(*cents) / 100.0 : number.value_or(0.0); }
};

// The one reader of typed amounts: digits, at most one point, at most
// `limits.maxDecimals` digits after it and `limits.maxWholeDigits` before it;
// white space around it is ignored. Anything else is refused rather than
// guessed at ("5OO", "Rs 500", "1000/-", "1e17", a minus): a guess that
// reads as 0 or as exact cash marks a bill paid that was not.
// `field` names it in the refusal: "the cash received" gives "Enter the cash
// received as a number".
TypedAmount readTypedAmount(const QString& text, const QString& field, AmountLimits limits = {});

// Lets a field take only what readTypedAmount accepts, keystroke by
// keystroke; refusalOf() says why the last keystroke or paste was refused
// (QLineEdit::inputRejected tells when).
class TypedAmountValidator : public QValidator {
  Q_OBJECT
 public:
  TypedAmountValidator(QString field, AmountLimits limits = {}, QObject* parent = nullptr);
  State validate(QString& input, int& pos) const override;
  QString refusalOf() const { return refusal_; }

 private:
  QString field_;
  AmountLimits limits_;
  mutable QString refusal_;
};

}  // namespace tallimor
