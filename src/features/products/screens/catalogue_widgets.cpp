#include "features/products/screens/catalogue_widgets.h"

#include "core/network/api_constants.h"
#include "core/widgets/api_image.h"
#include "core/widgets/app_dialog.h"

#include <QCalendarWidget>
#include <QUrl>

namespace tallimor {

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
