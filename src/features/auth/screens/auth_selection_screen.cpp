/*
 * Builds the entrance page as one centred column and wires its three ways on. Sign-in and shop
 * creation push their screens on the navigator, while the demo is opened on the spot through
 * AuthService and, when that succeeds, home becomes the root. The click handlers hold ref and nav
 * by reference, so both must outlive the screen.
 */
#include "features/auth/screens/auth_selection_screen.h"

#include "core/widgets/routes.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_button.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/data/auth_service.h"
#include "features/auth/screens/auth_widgets.h"
#include "core/widgets/keyboard_rules.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tallimor {

namespace {
// A plain QFrame line is drawn in the text colour, hence color in the style sheet rather than a
// background.
QFrame* rule(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::grey400.name()));
  return line;
}
}  // namespace

AuthSelectionScreen::AuthSelectionScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("AuthSelectionScreen"));
  // A QWidget subclass paints no style-sheet background without this attribute. The selector names
  // the screen so that its children do not turn white too.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("QWidget#AuthSelectionScreen { background: white; }"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 24, 24, 24);
  auto* column = new QWidget(this);
  column->setMaximumWidth(460);
  auto* c = new QVBoxLayout(column);
  c->setContentsMargins(0, 0, 0, 0);
  c->setSpacing(16);
  c->addWidget(auth_ui::logo(120, column));
  c->addWidget(auth_ui::heading(QStringLiteral("Welcome to Tallimor"), 28, column));
  c->addWidget(auth_ui::subline(QStringLiteral("Sign in or create an account to manage your shop"), 16, column));
  c->addSpacing(24);
  auto* signIn = new AppButton(QStringLiteral("Sign in with Email"), AppButton::Variant::Primary, column);
  signIn->setObjectName(QStringLiteral("SignInWithEmail"));
  signIn->setFixedHeight(50);
  c->addWidget(signIn);
  auto* orRow = new QHBoxLayout;
  // Equal stretch on both lines shares out the width the label leaves, which keeps the word in the
  // middle.
  orRow->addWidget(rule(column), 1);
  auto* orLabel = new QLabel(QStringLiteral("OR"), column);
  orLabel->setStyleSheet(QStringLiteral("color: %1; padding: 0 10px;").arg(AppTheme::grey600.name()));
  orRow->addWidget(orLabel);
  orRow->addWidget(rule(column), 1);
  c->addLayout(orRow);
  auto* create = new QPushButton(QStringLiteral("Create new Shop / Account"), column);
  create->setObjectName(QStringLiteral("OutlinedButton"));
  create->setCursor(Qt::PointingHandCursor);
  create->setFixedHeight(50);
  c->addWidget(create);
  auto* demo = auth_ui::link(QStringLiteral("Try the demo"), column);
  demo->setObjectName(QStringLiteral("TryTheDemo"));
  demo->setToolTip(QStringLiteral("Sample data kept on this device; nothing is sent"));
  c->addWidget(demo, 0, Qt::AlignHCenter);
  // This stretch and the one after the column share the spare height, so the column sits halfway
  // down.
  outer->addStretch();
  outer->addWidget(column, 0, Qt::AlignHCenter);
  outer->addStretch();

  connect(signIn, &QPushButton::clicked, this, [&ref, &nav] { nav.push(routes::login(ref)); });
  focusWhenShown(this, signIn);
  connect(create, &QPushButton::clicked, this, [&ref, &nav] { nav.push(routes::signup(ref)); });
  connect(demo, &QPushButton::clicked, this, [this, &ref, &nav] {
    AuthService auth;
    auth.ref = &ref;
    const AuthService::SignIn result = auth.openDemo();
    // Only the Demo answer leaves the page; any other keeps it open and shows the answer's
    // message. showDemoHome() brings its own note, so none is added here.
    if (result.kind == AuthService::SignIn::Kind::Demo) auth_ui::showDemoHome(ref, nav);
    else SnackBar::show(this, result.message, SnackBar::Kind::Error, 4000);
  });
}

}  // namespace tallimor
