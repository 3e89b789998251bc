#include "features/printing/widgets/printer_status_bar.h"

#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "features/settings/providers/printer_provider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

namespace tallimor {

namespace {
QPushButton* bannerButton(const QString& label, QWidget* parent) {
  auto* b = new QPushButton(label, parent);
  b->setCursor(Qt::PointingHandCursor);
  b->setObjectName(QStringLiteral("printerStatusBarButton"));
  return b;
}
}  // namespace

PrinterStatusBar::PrinterStatusBar(ProviderContainer& ref, QWidget* parent)
    : QFrame(parent), printer_(ref.read(printerProvider)) {
  setObjectName(QStringLiteral("printerStatusBar"));
  // Until the kit has a shared banner, the look lives here, from the theme.
  setStyleSheet(QStringLiteral("#printerStatusBar { background: %1; }"
                               "#printerStatusBar QLabel { color: white; font-weight: 600; }"
                               "#printerStatusBarButton { color: white; background: transparent;"
                               " border: 1px solid white; border-radius: %2px; padding: 4px 12px; font-weight: 700; }"
                               "#printerStatusBarButton:hover { background: rgba(255,255,255,40); }")
                    .arg(AppTheme::brandRed.name())
                    .arg(AppTheme::buttonRadius / 2));
  setAttribute(Qt::WA_StyledBackground, true);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 12, 8);
  row->setSpacing(8);
  message_ = new QLabel(this);
  message_->setWordWrap(true);
  retry_ = bannerButton(QStringLiteral("RETRY"), this);
  discard_ = bannerButton(QStringLiteral("DISCARD"), this);
  again_ = bannerButton(QStringLiteral("PRINT AGAIN"), this);
  unsentOnly_ = bannerButton(QStringLiteral("UNSENT ONLY"), this);
  row->addWidget(message_, 1);
  row->addWidget(retry_);
  row->addWidget(discard_);
  row->addWidget(again_);
  row->addWidget(unsentOnly_);

  QObject::connect(retry_, &QPushButton::clicked, this, [this] {
    const auto& jobs = printer_.state().failedJobs;
    const bool anyUncertain = std::any_of(jobs.begin(), jobs.end(), [](const FailedPrintJob& j) { return j.uncertain; });
    if (!anyUncertain) return retry(false);
    asking_ = true;
    refresh();
  });
  QObject::connect(again_, &QPushButton::clicked, this, [this] { retry(true); });
  QObject::connect(unsentOnly_, &QPushButton::clicked, this, [this] { retry(false); });
  // Discards the job the banner names, the one RETRY would print first.
  QObject::connect(discard_, &QPushButton::clicked, this, [this] {
    const auto& jobs = printer_.state().failedJobs;
    if (!jobs.isEmpty()) printer_.discardFailedJob(jobs.first().id);
  });
  QObject::connect(&printer_, &StateNotifierBase::changed, this, &PrinterStatusBar::refresh);
  refresh();
}

QString PrinterStatusBar::text() const { return message_->text(); }

void PrinterStatusBar::retry(bool alsoUncertain) {
  asking_ = false;
  refresh();
  printer_.retryFailedJobs(alsoUncertain);
}

void PrinterStatusBar::refresh() {
  const auto& jobs = printer_.state().failedJobs;
  const auto uncertain = std::count_if(jobs.begin(), jobs.end(), [](const FailedPrintJob& j) { return j.uncertain; });
  if (uncertain == 0) asking_ = false;
  setVisible(!jobs.isEmpty());
  retry_->setVisible(!asking_);
  discard_->setVisible(!asking_);
  again_->setVisible(asking_);
  unsentOnly_->setVisible(asking_);
  if (jobs.isEmpty()) return;
  if (asking_) {
    message_->setText(QStringLiteral("%1 job(s) may have printed already, in full or in part. Print them again?")
                          .arg(uncertain));
  } else {
    QString text = QStringLiteral("Printer: %1 · %2 job(s) not printed").arg(jobs.first().error).arg(jobs.size());
    if (uncertain > 0) text += QStringLiteral(", %1 may have printed in part").arg(uncertain);
    message_->setText(text);
  }
  fitMessage();
}

// A wrapped label does not make its row taller by itself; a long error
// (a full device path) would be cut off.
void PrinterStatusBar::fitMessage() {
  if (message_->width() > 0) message_->setMinimumHeight(message_->heightForWidth(message_->width()));
}

void PrinterStatusBar::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  fitMessage();
}

}  // namespace tallimor
