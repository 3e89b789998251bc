/*
 * Shows one month's salary slips in a table and lets the person pick another month or delete a
 * slip. Choosing a month stores the day in month_ and starts fetchSlips(), which fills slips_ and
 * then calls rebuild() to redraw the button and the table from those two members. A deletion goes
 * through a question dialog to deleteSlip(), which reads the month again once it succeeds. The
 * screen can be closed while these coroutines wait, so they hold a QPointer and test it before
 * touching members again.
 */
#include "features/staff/screens/payroll_screen.h"

#include "features/staff/providers/payroll_month.h"
#include "core/widgets/app_dialog.h"
#include "core/platform/clock.h"
#include "core/providers/settings_fields.h"
#include "core/utils/json_read.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_parts.h"
#include "core/widgets/shown_texts.h"
#include "features/staff/widgets/staff_ui.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {

// Fifteen significant digits in 'g' form leave out trailing zeros, so a whole number comes without
// a point and gets ".0": 0 becomes "0.0". From 1e15 on the text is "1e+15", and the test for 'e'
// keeps ".0" off its end.
QString PayrollScreen::netText(double v) {
  QString s = QString::number(v, 'g', 15);
  if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e'))) s += QStringLiteral(".0");
  return s;
}

PayrollScreen::PayrollScreen(Navigator& nav, QWidget* parent)
    : QWidget(parent), nav_(nav), month_(Clock::instance().now().date()) {
  setObjectName(QStringLiteral("PayrollScreen"));
  QVBoxLayout* column = screenFrame(this, QStringLiteral("Manage Payroll"), [this] { nav_.pop(); }).column;

  auto* filter = new QHBoxLayout;
  filter->setContentsMargins(16, 10, 16, 10);
  filter->addStretch();
  monthButton_ = new QPushButton(this);
  monthButton_->setObjectName(QStringLiteral("monthButton"));
  monthButton_->setStyleSheet(QStringLiteral("QPushButton{background:white;color:#212121;border:1px solid #BDBDBD;border-radius:6px;padding:6px 14px;}"));
  connect(monthButton_, &QPushButton::clicked, this, staff_ui::detached([this]() -> QCoro::Task<void> {
    QPointer<PayrollScreen> self(this);
    const QDate today = Clock::instance().now().date();
    // The starting day is capped at today, the last day the picker allows: with month_ on 10 June
    // and today on 1 June it opens on 1 June.
    const auto picked = co_await pickCalendarDate(this, std::min(month_, today), QDate(2000, 1, 1), today);
    if (self && picked) setSelectedMonth(*picked);
  }));
  monthButton_->setMinimumHeight(40);
  filter->addWidget(monthButton_);
  column->addLayout(filter);

  stack_ = new QStackedWidget(this);
  auto* empty = staff_ui::label(QStringLiteral("No Payments Found on selected filter"),
                                QStringLiteral("color:#D32F2F;font-size:15px;"), stack_, QStringLiteral("emptyText"));
  empty->setAlignment(Qt::AlignCenter);
  table_ = new QTableWidget(0, 4, stack_);
  table_->setObjectName(QStringLiteral("slipTable"));
  // Column titles are no widget's text: the language hook does not see them.
  QStringList titles;
  for (const char* t : {"Staff Name", "Date", "Net Salary", "Action"}) titles << shownText(QString::fromLatin1(t));
  table_->setHorizontalHeaderLabels(titles);
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  // Stretched columns stop shrinking at 110 pixels, so four of them need 440; a narrower table
  // scrolls sideways instead of squeezing the text.
  table_->horizontalHeader()->setMinimumSectionSize(110);
  table_->verticalHeader()->setDefaultSectionSize(40);
  table_->setShowGrid(false);
  table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The order of these two calls fixes the page numbers rebuild() uses: 0 for the empty text, 1
  // for the table.
  stack_->addWidget(empty);
  stack_->addWidget(table_);
  column->addWidget(stack_, 1);
  // Drawn once before the read, so the month button has its text while the slips are still on
  // their way. Both calls need the widgets made above.
  rebuild();
  fetchSlips();
}

// The day is kept as picked, not moved to the first of its month. The button's text follows only
// when the read is over and rebuild() runs.
void PayrollScreen::setSelectedMonth(const QDate& day) {
  month_ = day;
  fetchSlips();
}

QCoro::Task<void> PayrollScreen::fetchSlips() {
  QPointer<PayrollScreen> self(this);
  try {
    // The rows land in a local first: after the wait the screen may be gone, and slips_ with it.
    QList<QVariantMap> rows = co_await payroll::slipsOfMonth(month_);
    if (!self) co_return;
    slips_ = std::move(rows);
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("Reading salary slips failed: ") + QString::fromUtf8(e.what());
    if (!self) co_return;
  }
  rebuild();
}

// A slip is gone for good once deleted (and no longer sent): one stray click
// must not do it.
AppDialog* PayrollScreen::askToDeleteSlip(const QVariantMap& slip) {
  auto* ask = new AppDialog(this, QStringLiteral("Delete Salary Slip"),
                            shownText(QStringLiteral("Delete the salary slip of %1? It will not be sent."),
                                      {json::readText(slip.value(QStringLiteral("staff_name"))).value_or(QString())}));
  ask->setObjectName(QStringLiteral("deleteSlipQuestion"));
  ask->setAttribute(Qt::WA_DeleteOnClose);
  ask->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  ask->addButton(QStringLiteral("Delete"), QDialog::Accepted, true);
  connect(ask, &QDialog::accepted, this, [this, slip] { deleteSlip(slip); });
  // open() returns at once, so the deletion hangs on the accepted signal; Cancel closes the dialog
  // without touching the slip.
  ask->open();
  return ask;
}

// The slip is taken by value because the coroutine outlives the call: the dialog's own copy goes
// when the dialog deletes itself, while this one stays until the deletion is over.
QCoro::Task<void> PayrollScreen::deleteSlip(QVariantMap slip) {
  QPointer<PayrollScreen> self(this);
  try {
    co_await payroll::deleteSlip(slip);
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("Deleting the salary slip failed: ") + QString::fromUtf8(e.what());
    // After a failure the table is left as it is, so the slip's row stays and can be tried again.
    co_return;
  }
  if (self) co_await fetchSlips();
}

void PayrollScreen::rebuild() {
  monthButton_->setText(QLocale::c().toString(month_, QStringLiteral("MMM yyyy")));
  // Going down to no rows drops the old items and delete buttons before new ones are made.
  table_->setRowCount(0);
  if (slips_.isEmpty()) {
    stack_->setCurrentIndex(0);
    return;
  }
  table_->setRowCount(slips_.size());
  for (int r = 0; r < slips_.size(); ++r) {
    const QVariantMap& s = slips_[r];
    table_->setItem(r, 0, new QTableWidgetItem(json::readText(s.value(QStringLiteral("staff_name"))).value_or(QString())));
    // Ten characters keep the day and cut a time after it: "2024-06-30T10:15:00" shows as
    // "2024-06-30".
    table_->setItem(r, 1, new QTableWidgetItem(s.value(QStringLiteral("date")).toString().left(10)));
    // A net salary that cannot be read counts as 0 and shows as "0.0" after the currency symbol.
    table_->setItem(r, 2, new QTableWidgetItem(activeCurrencySymbol +
                                               netText(json::readReal(s.value(QStringLiteral("net_salary"))).value_or(0))));
    auto* del = new QToolButton(table_);
    del->setObjectName(QStringLiteral("deleteSlip"));
    del->setText(QStringLiteral("\U0001F5D1"));
    del->setStyleSheet(QStringLiteral("QToolButton{color:#D32F2F;border:none;font-size:18px;}"));
    // The button keeps a copy of its slip, not a row number or reference, since the next read
    // replaces slips_.
    connect(del, &QToolButton::clicked, this, [this, slip = s] { askToDeleteSlip(slip); });
    table_->setCellWidget(r, 3, del);
  }
  stack_->setCurrentIndex(1);
}

}  // namespace tallimor
