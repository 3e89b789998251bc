#pragma once

#include "features/products/logic/variant_editor.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

class QScrollArea;

namespace tallimor {

class Navigator;
class ProviderContainer;

// The full-page form of one variant. It stores nothing: it closes with
// {"action": "save", "product": Product}, {"action": "delete"}, or nothing
// (the close button), and the item editor applies that to its list.
class VariantEditScreen : public QWidget {
  Q_OBJECT
 public:
  VariantEditScreen(ProviderContainer& ref, Navigator& nav, VariantInputs inputs, QWidget* parent = nullptr);

  const VariantForm& form() const { return form_; }
  const VariantInputs& inputs() const { return in_; }
  // NEXT and DELETE as the buttons run them.
  void saveVariant();
  QCoro::Task<void> deleteVariant();
  void rebuild();

 private:
  QWidget* buildBody();
  // What a tick or a scan runs once it is over: the page drawn again.
  std::function<void()> redraw();
  void onVariantNameChanged();
  QCoro::Task<void> scanBarcode();
  QCoro::Task<void> selectExpiryDate();
  void finish(const QVariant& result);

  ProviderContainer& ref_;
  Navigator& nav_;
  VariantInputs in_;
  VariantForm form_;
  bool done_ = false;
  QScrollArea* scroll_;
};

}  // namespace tallimor
