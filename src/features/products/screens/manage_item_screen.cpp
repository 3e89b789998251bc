#include "features/products/screens/manage_item_screen.h"

#include "core/state/provider_container.h"
#include "core/widgets/navigator.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tallimor {

ManageItemScreen::ManageItemScreen(ProviderContainer& ref, Navigator& nav, QString itemName, QList<Product> products,
                                   QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav), given_(products), state_(loadItemEditor(itemName, products)) {
  setObjectName(QStringLiteral("ManageItemScreen"));
  auto* col = new QVBoxLayout(this);
  col->addWidget(new QLabel(QStringLiteral("Item editor"), this));
}

ManageItemScreen::~ManageItemScreen() = default;

QWidget* ManageItemScreen::findPiece(const QString& objectName) const {
  return findChild<QWidget*>(objectName);
}

QCoro::Task<void> ManageItemScreen::saveAll() { co_return; }
QCoro::Task<void> ManageItemScreen::deleteItem() { co_return; }
void ManageItemScreen::applyVariantResult(int, const QVariant&) {}
void ManageItemScreen::rebuild() {}

}  // namespace tallimor
