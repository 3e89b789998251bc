#include "features/products/screens/catalogue_widgets.h"

#include "core/network/api_constants.h"
#include "core/widgets/api_image.h"
#include "core/widgets/app_button.h"
#include "features/products/logic/add_item.h"

#include <QCalendarWidget>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>

namespace tallimor {

AddCategoryDialog::AddCategoryDialog(QWidget* parent) : AppDialog(parent, QStringLiteral("Add Category")) {
  setObjectName(QStringLiteral("AddCategoryDialog"));
  auto* body = new QWidget(this);
  auto* form = new QVBoxLayout(body);
  form->setContentsMargins(0, 0, 0, 0);
  form->addWidget(new QLabel(QStringLiteral("Category Name"), body));
  name_ = new QLineEdit(body);
  name_->setObjectName(QStringLiteral("AddCategoryName"));
  form->addWidget(name_);
  form->addWidget(new QLabel(QStringLiteral("Advance Payment (%)"), body));
  advance_ = new QLineEdit(QStringLiteral("0"), body);
  advance_->setObjectName(QStringLiteral("AddCategoryAdvance"));
  advance_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  form->addWidget(advance_);
  setBody(body);
  AppDialog::addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  add_ = addCheckedButton(QStringLiteral("Add"), true);
  setMinimumWidth(360);
}

QString AddCategoryDialog::name() const { return name_->text().trimmed(); }
double AddCategoryDialog::advance() const { return add_item::readNumber(advance_->text()); }

QWidget* categoryCircle(const std::optional<QString>& imagePath, int side, QWidget* parent) {
  auto* view = new ApiImageView(new QWidget, parent);
  view->setFixedSize(side, side);
  view->setMask(QRegion(0, 0, side, side, QRegion::Ellipse));
  view->setStyleSheet(QStringLiteral("background:#eeeeee;"));
  if (imagePath && !imagePath->isEmpty())
    view->load(QUrl(ApiConstants::baseUrl() + *imagePath));
  else
    view->showError();
  return view;
}

QCoro::Task<std::optional<QDate>> pickDate(QWidget* parent, QDate initial, QDate first, QDate last) {
  auto* dialog = new AppDialog(parent, QStringLiteral("Select date"));
  dialog->setObjectName(QStringLiteral("DatePickerDialog"));
  auto* calendar = new QCalendarWidget(dialog);
  calendar->setObjectName(QStringLiteral("DatePickerCalendar"));
  calendar->setDateRange(first, last);
  calendar->setSelectedDate(initial);
  dialog->setBody(calendar);
  dialog->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  dialog->addButton(QStringLiteral("OK"), QDialog::Accepted, true);
  auto picked = std::make_shared<QDate>();
  QObject::connect(dialog, &QDialog::accepted, dialog, [picked, calendar] { *picked = calendar->selectedDate(); });
  if (co_await openAndWait(dialog) != QDialog::Accepted) co_return std::nullopt;
  co_return *picked;
}

}  // namespace tallimor
