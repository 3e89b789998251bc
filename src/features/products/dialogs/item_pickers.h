#pragma once

#include "core/widgets/app_dialog.h"
#include "features/products/models/category.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QLineEdit;
class QWidget;

namespace tallimor {

class ProviderContainer;

// The "Add Category" dialog: a name and an advance-payment share. "Add" asks
// the category store to create the category and hands the answer to the
// opener's `settle`, which decides whether the dialog closes and what is
// said; the answer is dropped when the dialog was closed meanwhile.
class AddCategoryDialog : public AppDialog {
  Q_OBJECT
 public:
  struct Answer {
    QString name;                  // as sent: trimmed
    std::optional<QString> error;  // the store's error text
    std::optional<Category> found; // first category of the refreshed list with that name
  };
  using Settle = std::function<void(AddCategoryDialog*, const Answer&)>;

  AddCategoryDialog(ProviderContainer& ref, Settle settle, QWidget* parent);
  QLineEdit* nameEdit() const { return name_; }
  QLineEdit* advanceEdit() const { return advance_; }
  AppButton* addButton() const { return add_; }
  // The trimmed name and the share (0 when it does not read as a number).
  QString name() const;
  double advance() const;

 private:
  QCoro::Task<void> submit();

  ProviderContainer* ref_;
  Settle settle_;
  QLineEdit* name_;
  QLineEdit* advance_;
  AppButton* add_;
  bool busy_ = false;
};

// The small modal views an item form uses to choose how an item is sold and
// which category it belongs to. Each answers none when closed without a choice.
namespace item_pickers {

inline const QString kSellByUnit = QStringLiteral("Sell by Unit");
inline const QString kSellByFraction = QStringLiteral("Sell By Fraction");

// The unit sheet: answers kSellByUnit or kSellByFraction.
QCoro::Task<std::optional<QString>> pickSellMode(QWidget* anchor);

// What the category sheet says for a failed or an empty list.
struct CategorySheetTexts {
  // Not an aggregate: GCC 12 destroys an aggregate temporary of a co_await's
  // statement twice, and callers build this one there.
  CategorySheetTexts() {}
  CategorySheetTexts(QString prefix, QString emptyText) : errorPrefix(std::move(prefix)), empty(std::move(emptyText)) {}
  QString errorPrefix = QStringLiteral("Error: ");
  QString empty;  // none: an empty grid
};

// Refreshes the category list (not waited for) and shows the category sheet;
// its "ADD NEW CATEGORY" button leads on to the add-category dialog, whose
// category is then the answer. `ref` must outlive the sheet.
QCoro::Task<std::optional<Category>> pickCategory(ProviderContainer& ref, QWidget* anchor,
                                                  CategorySheetTexts texts = {});

// The "Add Category" dialog: answers the category created, or the existing
// one of the same name; none when cancelled or when nothing could be found.
QCoro::Task<std::optional<Category>> addCategory(ProviderContainer& ref, QWidget* anchor);

}  // namespace item_pickers
}  // namespace tallimor
