#pragma once

#include "core/widgets/card.h"
#include "features/counter/models/cart_item.h"
#include "features/products/models/category.h"

#include <QList>
#include <QVariantMap>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace tallimor {

class ChoiceChip;
class InlineQuantityEditor;
class ProviderContainer;

// What a card needs to know beyond its own line.
struct CartLineContext {
  QList<Category> categories;
  QList<QVariantMap> modifiers;
  bool expanded = false;
  bool firstCake = false;  // the cart's first cake line carries the hall button
  bool is24Hour = false;
  QString currency;
  bool operator==(const CartLineContext&) const = default;
};

// One cart line at the counter: a summary row (name, price, quantity box,
// amount) and, opened by a tap on the name, the panel where a cake gets its
// writing, reference, picture, pick-up time and charge. Every change goes
// straight to the cart; the card keeps only what is being typed. The counter
// keeps one card per line id for the whole session, so a field being typed
// in keeps its text, caret and focus while the cart changes around it.
class CartLineCard : public Card {
  Q_OBJECT
 public:
  CartLineCard(ProviderContainer& ref, const CartItem& line, QWidget* parent = nullptr);

  // Shows `line` under `context`; does nothing when neither changed.
  void update(const CartItem& line, const CartLineContext& context);
  const CartItem& line() const { return line_; }

  // For tests and the gallery.
  QWidget* panel() const { return panel_; }
  QLineEdit* writingField() const { return writing_; }
  QLineEdit* chargeField() const { return charge_; }
  InlineQuantityEditor* quantityEditor() const { return quantity_; }

 signals:
  void expandToggled(const QString& id);
  // The writing was cancelled: the panel closes.
  void collapseRequested(const QString& id);
  // The line moved to `newId` under another session; its panel follows it.
  void sessionMoved(const QString& oldId, const QString& newId);
  void hallRequested();
  void noteRequested(const QString& id);
  void message(const QString& text);

 private:
  void buildPanel();
  void refreshSummary();
  void refreshPanel();
  void chooseReference(const QString& option);
  void chooseImage();
  void chooseDate();
  void chooseTime();
  void insertQuickText(const QString& chip);
  void cancelWriting();

  ProviderContainer& ref_;
  CartItem line_;
  CartLineContext context_;
  bool shown_ = false;

  QLabel* badge_;
  QPushButton* name_;
  QLabel* details_;
  QLabel* offer_;
  InlineQuantityEditor* quantity_;
  QLabel* amount_;

  QWidget* panel_ = nullptr;
  QWidget* sessionBox_ = nullptr;
  QLabel* sessionSelected_ = nullptr;
  ChoiceChip* morning_ = nullptr;
  ChoiceChip* evening_ = nullptr;
  QWidget* cakeParts_ = nullptr;
  QLineEdit* writing_ = nullptr;
  QPushButton* note_ = nullptr;
  QComboBox* modifier_ = nullptr;
  QComboBox* reference_ = nullptr;
  QLabel* thumbnail_ = nullptr;
  QToolButton* removeImage_ = nullptr;
  QPushButton* imageButton_ = nullptr;
  QPushButton* date_ = nullptr;
  QPushButton* time_ = nullptr;
  QLineEdit* charge_ = nullptr;
  QPushButton* hall_ = nullptr;
};

}  // namespace tallimor
