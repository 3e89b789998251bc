/*
 * Shows a fixed, friendly message on a centred card in place of a view that could not be built,
 * and offers a way out through the navigator. create() writes the error text to the log and then
 * builds the widget.
 */
#include "core/widgets/error_view.h"

#include "core/theme/app_theme.h"
#include "core/utils/logging.h"
#include "core/widgets/navigator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tallimor {

QWidget* ErrorView::create(Navigator& nav, const QString& error) {
  const QString bar(12, QChar(0x2550));
  TLOG(lcUi) << bar << " VIEW BUILD ERROR " << bar;
  TLOG(lcUi) << error;
  TLOG(lcUi) << QString(48, QChar(0x2550));
  return new ErrorView(nav, error);
}

// The error and trace are left unnamed because the card does not show them; the error's wording
// goes to the log in create().
ErrorView::ErrorView(Navigator& nav, const QString& /*error*/, const QString& /*trace*/, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("ErrorView"));
  setLayoutDirection(Qt::LeftToRight);
  setAutoFillBackground(true);
  QPalette pal = palette();
  // Window is the role that autoFillBackground paints with.
  pal.setColor(QPalette::Window, AppTheme::grey100);
  setPalette(pal);

  auto* card = new QFrame(this);
  card->setObjectName(QStringLiteral("ErrorCard"));
  card->setMaximumWidth(420);
  // Selected by name because QLabel is a QFrame as well, and a bare QFrame rule would also restyle
  // the labels inside the card.
  card->setStyleSheet(QStringLiteral("QFrame#ErrorCard { background: white; border-radius: 16px; }"));

  auto* icon = new QLabel(QStringLiteral("i"), card);
  icon->setAlignment(Qt::AlignCenter);
  icon->setFixedSize(56, 56);
  // The radius is half the 56 pixel side, which makes the square a circle.
  icon->setStyleSheet(QStringLiteral("background: #FFC107; color: white; border-radius: 28px;"
                                     "font-size: 28px; font-weight: 700;"));

  auto* title = new QLabel(QStringLiteral("Unable to display view"), card);
  title->setObjectName(QStringLiteral("ErrorTitle"));
  title->setAlignment(Qt::AlignCenter);
  title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));

  auto* text = new QLabel(QStringLiteral("A display issue occurred while rendering this component."), card);
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  text->setStyleSheet(QStringLiteral("color: #616161;"));

  auto* back = new QPushButton(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Go Back"), card);
  back->setObjectName(QStringLiteral("GoBackButton"));
  back->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 12px; padding: 10px; }")
                          .arg(AppTheme::brandRed.name()));
  back->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

  auto* cardLayout = new QVBoxLayout(card);
  cardLayout->setContentsMargins(24, 24, 24, 24);
  cardLayout->setSpacing(12);
  cardLayout->addWidget(icon, 0, Qt::AlignHCenter);
  cardLayout->addWidget(title);
  cardLayout->addWidget(text);
  cardLayout->addWidget(back);

  auto* outer = new QVBoxLayout(this);
  outer->addStretch();
  auto* row = new QHBoxLayout();
  row->addStretch();
  // Only the card has a stretch factor, so it grows first, up to its maximum of 420; the stretches
  // on both sides then share what remains.
  row->addWidget(card, 1);
  row->addStretch();
  outer->addLayout(row);
  outer->addStretch();

  // The view may outlive the navigator, so the handler holds a pointer that turns null instead of
  // the reference.
  QPointer<Navigator> navRef(&nav);
  connect(back, &QPushButton::clicked, this, [navRef] {
    if (!navRef) return;
    // When there is nothing to pop, the root is reset, so the button is not a dead end on the
    // first screen.
    if (navRef->canPop()) {
      navRef->pop();
    } else {
      navRef->resetRoot();
    }
  });
}

}  // namespace tallimor
