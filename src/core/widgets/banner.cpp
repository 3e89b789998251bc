/*
 * Lays out a wrapping label followed by any number of action buttons in one row, with the tone
 * stored as a string property for styling.
 */
#include "core/widgets/banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace tallimor {
namespace {

const char* toneName(Banner::Tone t) {
  switch (t) {
    case Banner::Tone::Purple: return "purple";
    case Banner::Tone::Warning: return "warning";
    case Banner::Tone::Error: return "error";
    // Leaves the switch for the shared return, so a value outside the enum reads as "info" too.
    case Banner::Tone::Info: break;
  }
  return "info";
}

}  // namespace

Banner::Banner(Tone tone, const QString& text, QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("Banner"));
  setProperty("tone", QString::fromLatin1(toneName(tone)));
  setAttribute(Qt::WA_StyledBackground);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(12, 8, 8, 8);
  text_ = new QLabel(text, this);
  text_->setObjectName(QStringLiteral("BannerText"));
  text_->setTextFormat(Qt::PlainText);
  text_->setWordWrap(true);
  // The text alone has a stretch factor, so it takes the spare width and pushes later actions to
  // the right edge.
  row_->addWidget(text_, 1);
}

void Banner::setText(const QString& text) { text_->setText(text); }

QString Banner::text() const { return text_->text(); }

QToolButton* Banner::addAction(const QString& glyph, const QString& tip, const QString& name) {
  auto* b = new QToolButton(this);
  b->setObjectName(name);
  // Marks all actions alike for styling, as their object names differ.
  b->setProperty("bannerAction", true);
  b->setText(glyph);
  b->setToolTip(tip);
  b->setCursor(Qt::PointingHandCursor);
  row_->addWidget(b);
  return b;
}

}  // namespace tallimor
