#include "features/printing/widgets/printer_status_bar.h"
#include "core/widgets/shown_texts.h"

#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "features/settings/providers/printer_provider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

namespace tallimor {

namespace {
// The banner is one line over the till: as tall as a button a finger can
// hit, no taller.
constexpr int kBarHeight = 40;

QPushButton* bannerButton(const QString& label, QWidget* parent) {
  auto* b = new QPushButton(label, parent);
  b->setCursor(Qt::PointingHandCursor);
  b->setObjectName(QStringLiteral("printerStatusBarButton"));
  b->setFixedHeight(kBarHeight);
  b->setMinimumWidth(kBarHeight);
  return b;
}

// The banner's sentences are whole patterns of the language table: a
// sentence joined from English pieces reads half English on a French till.
QString counted(qsizetype n, const char* one, const char* many) {
  return shownText(QString::fromUtf8(n == 1 ? one : many), {QString::number(n)});
}
// "<sentence>: <reason>", the reason in the shown language too.
QString withReason(const QString& sentence, const QString& reason) {
  return shownText(QStringLiteral("%1: %2"), {sentence, shownText(reason)});
}
}  // namespace

PrinterStatusBar::PrinterStatusBar(ProviderContainer& ref, QWidget* parent)
    : QFrame(parent), printer_(ref.read(printerProvider)) {
  setObjectName(QStringLiteral("printerStatusBar"));
  // Until the kit has a shared banner, the look lives here, from the theme.
  setStyleSheet(QStringLiteral("#printerStatusBar { background: %1; }"
                               "#printerStatusBar QLabel { color: white; font-weight: 600; }"
                               "#printerStatusBarButton { color: white; background: transparent;"
                               " border: none; border-radius: %2px; padding: 0 12px; font-weight: 700; }"
                               "#printerStatusBarButton:hover { background: rgba(255,255,255,40); }")
                    .arg(AppTheme::brandRed.name())
                    .arg(AppTheme::buttonRadius / 2));
  setAttribute(Qt::WA_StyledBackground, true);
  setFixedHeight(kBarHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 0, 8, 0);
  row->setSpacing(4);
  message_ = new QLabel(this);
  message_->setTextFormat(Qt::PlainText);
  // The label may shrink below its text: the line is elided, never wrapped.
  message_->setMinimumWidth(0);
  message_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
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

QString PrinterStatusBar::text() const { return text_; }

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
  if (jobs.isEmpty()) {
    setToolTip({});
    return;
  }
  if (asking_) {
    text_ = counted(uncertain, "1 receipt may have printed already. Print again?",
                    "%1 receipts may have printed already. Print again?");
  } else {
    text_ = counted(jobs.size(), "1 receipt not printed", "%1 receipts not printed");
    if (uncertain > 0)
      text_ = shownText(QStringLiteral("%1, %2 may have printed in part"), {text_, QString::number(uncertain)});
    // What the printer said last is what to mend: no printer chosen, the
    // connection refused. It is the line itself, not only its tooltip.
    if (!jobs.last().error.isEmpty()) text_ = withReason(text_, jobs.last().error);
  }
  // Every job's reason is there for whoever asks; the line leads, whole, in
  // case the banner had to cut it.
  QStringList errors{text_};
  for (const FailedPrintJob& j : jobs) {
    const QString line = withReason(j.label, j.error);
    if (!errors.contains(line)) errors << line;
  }
  setToolTip(errors.join(QLatin1Char('\n')));
  fitMessage();
}

// The line is cut with "…" where the banner is narrow.
void PrinterStatusBar::fitMessage() {
  if (message_->width() <= 0) return message_->setText(text_);
  message_->setText(message_->fontMetrics().elidedText(text_, Qt::ElideRight, message_->width()));
}

void PrinterStatusBar::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  fitMessage();
}

}  // namespace tallimor
