/*
 * Shows a text as a scrolling, selectable page under a bar with a back arrow, and reads such texts
 * from files. The static load() picks a file by the shown language and returns its content; the
 * constructor takes title and text ready made and does not call load() itself.
 */
#include "features/auth/screens/legal_document_screen.h"

#include "core/widgets/app_bar.h"
#include "core/widgets/navigator.h"
#include "core/widgets/shown_texts.h"

#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {

LegalDocumentScreen::LegalDocumentScreen(const QString& title, const QString& content, Navigator& nav, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("LegalDocumentScreen"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("QWidget#LegalDocumentScreen, QWidget#LegalBody { background: white; }"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* bar = new AppBar(this);
  bar->setMinimumHeight(56);  // the bar alone holds no height without its back arrow
  bar->setTitle(title);
  connect(bar->addBackButton(), &QToolButton::clicked, this, [&nav] { nav.pop(); });
  outer->addWidget(bar);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("LegalScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget(scroll);
  body->setObjectName(QStringLiteral("LegalBody"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(24, 24, 24, 24);
  auto* text = new QLabel(body);
  text->setObjectName(QStringLiteral("LegalText"));
  text->setWordWrap(true);
  text->setTextFormat(Qt::RichText);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Line height 1.5 needs the rich-text engine; the content is escaped first.
  QString html = content.toHtmlEscaped();
  // Breaks go in after the escaping, which would otherwise turn their own angle brackets into
  // visible text. Rich text treats a bare newline as a space.
  html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  text->setText(QStringLiteral("<div style=\"font-size: 14px; line-height: 150%;\">%1</div>").arg(html));
  column->addWidget(text);
  column->addStretch();
  scroll->setWidget(body);
  outer->addWidget(scroll, 1);
}

QString LegalDocumentScreen::load(const QString& resource) {
  const QString code = QLocale::languageToCode(shown_texts::locale().language());
  const qsizetype dot = resource.lastIndexOf(QLatin1Char('.'));
  // For "terms.txt" in French, dot is 5, so "terms", ".fr" and ".txt" join to "terms.fr.txt".
  const QString translated = resource.left(dot) + QLatin1Char('.') + code + resource.mid(dot);
  // A name with no dot, or with its only dot at the start, is read as given. A translated file
  // that exists but does not open gives an empty text, not the untranslated one.
  QFile f(dot > 0 && QFile::exists(translated) ? translated : resource);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

}  // namespace tallimor
